/*
 * Registers the console's tool dialogs with one ToolDialogOwner and decides when each may open.
 * The constructor gives the owner its idle test and the factories; later each opener passes its
 * dialog's id through OpenIfAllowed, which reads the live SessionState and hands permitted
 * requests to the owner.
 */
#include "ui/main/ConsoleToolDialogs.h"

#include <QObject>
#include <QWidget>

#include "engine/ProtocolEngine.h"
#include "ui/common/CDataViewDlg.h"
#include "ui/main/ToolDialogOwner.h"

namespace novu {

ConsoleToolDialogs::ConsoleToolDialogs(QWidget* mainWindow, const ToolContext& context)
    : m_s(context.state), m_owner(new ToolDialogOwner(context.state, mainWindow, &context.store)) {
    // Idle needs every condition at once: an armed Cascade or EndOfCommand timer counts as busy
    // even when the engine is not running. The lambda holds references, so state, engine and
    // timers must outlive the owner.
    m_owner->SetEngineIdle(
        [&s = context.state, &engine = context.engine, &timers = context.mainTimers] {
            return !engine.Running() && engine.ArmedSequence() == 0 && s.ProtocolBusy == 0 &&
                   s.SequenceActive == 0 && !timers.IsArmed(TimerId::Cascade) &&
                   !timers.IsArmed(TimerId::EndOfCommand);
        });
    m_owner->Register(
        ToolDialog::DataView, &SessionState::DataViewOpen,
        [&s = context.state, &engine = context.engine,
         &timers = context.mainTimers](QWidget* parent) -> CToolDialog* {
            auto* view = new CDataViewDlg(s, engine, timers, parent);
            view->setObjectName(QStringLiteral("dataView"));
            return view;
        },
        // It docks left of the main window and travels with it.
        ToolDialogOwner::Placement::ItsOwn);
    // Back at the console, the keys go to the main window again.
    QObject::connect(m_owner, &ToolDialogOwner::dialogClosed, mainWindow,
                     [mainWindow](ToolDialog id) {
                         // Other dialogs' closing moves no focus here. The window is activated
                         // first because Qt gives a widget keyboard focus only in the active
                         // window.
                         if (id == ToolDialog::DataView) {
                             mainWindow->activateWindow();
                             mainWindow->setFocus();
                         }
                     });
    RegisterLcdDialogs(*m_owner, context);
    RegisterBicDialog(*m_owner, context);
    RegisterAutomationDialogs(*m_owner, context);
    RegisterConverterDialog(*m_owner, context);
}

CDataViewDlg* ConsoleToolDialogs::DataView() const {
    // The type asked for must match what the DataView factory above builds.
    return m_owner->Get<CDataViewDlg>(ToolDialog::DataView);
}

// A refused request is dropped silently. With Connected 1 and SlideShowRunning 1, OpenTracking
// still opens its dialog while OpenPicture does nothing.
void ConsoleToolDialogs::OpenIfAllowed(ToolDialog id, bool duringSlideShow) {
    if (m_s.Connected == 1 && (duringSlideShow || m_s.SlideShowRunning == 0)) {
        m_owner->Open(id);
    }
}

void ConsoleToolDialogs::OpenDataView() {
    OpenIfAllowed(ToolDialog::DataView, true);
}

void ConsoleToolDialogs::OpenSlideShow() {
    OpenIfAllowed(ToolDialog::SlideShow, false);
}

void ConsoleToolDialogs::OpenPicture() {
    OpenIfAllowed(ToolDialog::Picture, false);
}

void ConsoleToolDialogs::OpenTimer() {
    OpenIfAllowed(ToolDialog::Timer, false);
}

void ConsoleToolDialogs::OpenConverter() {
    OpenIfAllowed(ToolDialog::Converter, false);
}

void ConsoleToolDialogs::OpenTracking() {
    OpenIfAllowed(ToolDialog::Tracking, true);
}

void ConsoleToolDialogs::OpenSheet() {
    OpenIfAllowed(ToolDialog::Sheet, true);
}

void ConsoleToolDialogs::OpenBic() {
    // False makes a running slide show hold this dialog back, though no menu item or key leads
    // here.
    OpenIfAllowed(ToolDialog::Bic, false);
}

} // namespace novu
