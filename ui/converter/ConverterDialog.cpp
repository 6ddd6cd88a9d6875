// Registration of the DVI converter window with the tool-dialog owner. Its
// open flag, DvicOpen, says whether converter commands have a window to
// answer to, as the other tool dialogs' flags do.
#include "ui/converter/CDVIPropertySheetDlg.h"
#include "ui/main/ToolDialogOwner.h"
#include "ui/main/ToolDialogs.h"

namespace novu {

void RegisterConverterDialog(ToolDialogOwner& owner, const ToolContext& context) {
    owner.Register(ToolDialog::Converter, &SessionState::DvicOpen,
                   [context](QWidget* mainWindow) -> CToolDialog* {
                       auto* dialog = new CDVIPropertySheetDlg(context, mainWindow);
                       dialog->setObjectName(QStringLiteral("converterDialog"));
                       return dialog;
                   });
}

} // namespace novu
