// Registration of the BIC control dialog with the tool-dialog owner.
#include "ui/main/ToolDialogOwner.h"
#include "ui/main/ToolDialogs.h"

namespace novu {

void RegisterBicDialog(ToolDialogOwner& /*owner*/, const ToolContext& /*context*/) {
    // Not registered yet: its opener finds nothing and does nothing.
}

} // namespace novu
