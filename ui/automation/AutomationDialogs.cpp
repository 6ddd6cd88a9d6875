// Registration of the slide show and timer control with the tool-dialog owner.
#include <QObject>

#include "engine/SlideShow.h"
#include "ui/automation/CSlideShowDlg.h"
#include "ui/automation/CTimerControlDlg.h"
#include "ui/main/ToolDialogOwner.h"
#include "ui/main/ToolDialogs.h"

namespace novu {

namespace {

// The console's one slide store. It lives beside the owner, as long as the
// main window, so that slides outlive every opening of the slide show.
class SlideStoreHolder : public QObject {
  public:
    explicit SlideStoreHolder(QObject* parent) : QObject(parent) {}
    SlideStore store;
};

} // namespace

void RegisterAutomationDialogs(ToolDialogOwner& owner, const ToolContext& context) {
    auto* slides = new SlideStoreHolder(&owner);
    owner.Register(ToolDialog::SlideShow, &SessionState::SlideShowOpen,
                   [context, slides](QWidget* mainWindow) -> CToolDialog* {
                       return new CSlideShowDlg(context, slides->store, mainWindow);
                   });
    owner.Register(ToolDialog::Timer, nullptr, [context](QWidget* mainWindow) -> CToolDialog* {
        return new CTimerControlDlg(context, mainWindow);
    });
}

} // namespace novu
