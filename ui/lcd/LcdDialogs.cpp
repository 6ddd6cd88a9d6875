// Registration of the LCD control sheet, picture control and tracking with the tool-dialog owner.
#include "ui/lcd/CPictureControlDlg.h"
#include "ui/lcd/CPropertySheetDlg.h"
#include "ui/lcd/CTrackingDlg.h"
#include "ui/main/ToolDialogOwner.h"
#include "ui/main/ToolDialogs.h"

namespace novu {

void RegisterLcdDialogs(ToolDialogOwner& owner, const ToolContext& context) {
    // Each factory keeps a copy of the context: references to what the main
    // window holds, which outlives every dialog.
    owner.Register(ToolDialog::Sheet, &SessionState::SheetOpen, [context](QWidget* main) {
        auto* dialog = new CPropertySheetDlg(context, main);
        dialog->setObjectName(QStringLiteral("sheetDialog"));
        return dialog;
    });
    owner.Register(ToolDialog::Picture, &SessionState::PictureOpen, [context](QWidget* main) {
        auto* dialog = new CPictureControlDlg(context, main);
        dialog->setObjectName(QStringLiteral("pictureDialog"));
        return dialog;
    });
    owner.Register(ToolDialog::Tracking, &SessionState::TrackingOpen, [context](QWidget* main) {
        auto* dialog = new CTrackingDlg(context, main);
        dialog->setObjectName(QStringLiteral("trackingDialog"));
        return dialog;
    });
}

} // namespace novu
