// Registration of the LCD control sheet, picture control and tracking with the tool-dialog owner.
#include "ui/main/ToolDialogOwner.h"
#include "ui/main/ToolDialogs.h"
#include "ui/service/CPropertySheetDlg.h"
#include "ui/service/CTrackingDlg.h"
#include "ui/service/CWhitebalanceDlg.h"

namespace novu {

void RegisterServiceDialogs(ToolDialogOwner& owner, const ToolContext& context) {
    // Each factory keeps a copy of the context: references to what the main
    // window holds, which outlives every dialog.
    owner.Register(ToolDialog::Sheet, &SessionState::SheetOpen, [context](QWidget* main) {
        auto* dialog = new CPropertySheetDlg(context, main);
        dialog->setObjectName(QStringLiteral("sheetDialog"));
        return dialog;
    });
    owner.Register(ToolDialog::Picture, &SessionState::PictureOpen, [context](QWidget* main) {
        auto* dialog = new CWhitebalanceDlg(context, main);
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
