// Registration of the DVI converter dialog with the tool-dialog owner.
#include "ui/main/ToolDialogOwner.h"
#include "ui/main/ToolDialogs.h"

namespace novu {

void RegisterConverterDialog(ToolDialogOwner& /*owner*/, const ToolContext& /*context*/) {
    // Not registered yet: its opener finds nothing and does nothing.
}

} // namespace novu
