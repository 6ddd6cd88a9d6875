// Registration of the LCD control sheet, picture control and tracking with the tool-dialog owner.
#include "ui/main/ToolDialogOwner.h"
#include "ui/main/ToolDialogs.h"

namespace novu {

void RegisterServiceDialogs(ToolDialogOwner& /*owner*/, const ToolContext& /*context*/) {
    // Not registered yet: its opener finds nothing and does nothing.
}

} // namespace novu
