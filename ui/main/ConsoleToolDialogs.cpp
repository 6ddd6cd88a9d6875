#include "ui/main/ConsoleToolDialogs.h"

#include <QObject>
#include <QWidget>

#include "core/ProtocolEngine.h"
#include "ui/common/CDataViewDlg.h"
#include "ui/main/ToolDialogOwner.h"

namespace novu {

ConsoleToolDialogs::ConsoleToolDialogs(QWidget* mainWindow, const ToolContext& context)
    : m_s(context.state), m_owner(new ToolDialogOwner(context.state, mainWindow, &context.store)) {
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
                         if (id == ToolDialog::DataView) {
                             mainWindow->activateWindow();
                             mainWindow->setFocus();
                         }
                     });
    RegisterServiceDialogs(*m_owner, context);
    RegisterBicDialog(*m_owner, context);
    RegisterAutomationDialogs(*m_owner, context);
    RegisterConverterDialog(*m_owner, context);
}

CDataViewDlg* ConsoleToolDialogs::DataView() const {
    return m_owner->Get<CDataViewDlg>(ToolDialog::DataView);
}

bool ConsoleToolDialogs::MayOpen(bool evenDuringSlideShow) const {
    return m_s.Connected == 1 && (evenDuringSlideShow || m_s.SlideShowRunning == 0);
}

void ConsoleToolDialogs::OpenDataView() {
    if (MayOpen(true)) {
        m_owner->Open(ToolDialog::DataView);
    }
}

void ConsoleToolDialogs::OpenSlideShow() {
    if (MayOpen(false)) {
        m_owner->Open(ToolDialog::SlideShow);
    }
}

void ConsoleToolDialogs::OpenPicture() {
    if (MayOpen(false)) {
        m_owner->Open(ToolDialog::Picture);
    }
}

void ConsoleToolDialogs::OpenTimer() {
    if (MayOpen(false)) {
        m_owner->Open(ToolDialog::Timer);
    }
}

void ConsoleToolDialogs::OpenConverter() {
    if (MayOpen(false)) {
        m_owner->Open(ToolDialog::Converter);
    }
}

void ConsoleToolDialogs::OpenTracking() {
    if (MayOpen(true)) {
        m_owner->Open(ToolDialog::Tracking);
    }
}

void ConsoleToolDialogs::OpenSheet() {
    if (MayOpen(true)) {
        m_owner->Open(ToolDialog::Sheet);
    }
}

void ConsoleToolDialogs::OpenBic() {
    if (MayOpen(false)) {
        m_owner->Open(ToolDialog::Bic);
    }
}

} // namespace novu
