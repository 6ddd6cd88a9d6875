/*
 * Passes the engine's calls on to the window parts and the presenter, keeping just two things of
 * its own: whether its busy cursor is up and the record of silent units. A unit's outcome goes
 * into that record first, then to the grid and the status line, and last to the open tool dialogs.
 * The cursor and message calls work before Attach(); the calls that use a part need it done.
 */
#include "ui/main/ConsoleUiAdapter.h"

#include <QApplication>
#include <QWidget>

#include "ui/common/CDataViewDlg.h"
#include "ui/common/MessagePresenter.h"
#include "ui/main/CLayoutGridWidget.h"
#include "ui/main/CMainMenu.h"
#include "ui/main/LinkStateLine.h"
#include "ui/main/ToolDialogOwner.h"

namespace novu {

ConsoleUiAdapter::ConsoleUiAdapter(SessionState& state, IMessagePresenter& presenter)
    : m_s(state), m_presenter(presenter) {}

ConsoleUiAdapter::~ConsoleUiAdapter() {
    if (m_busyCursor) {
        QApplication::restoreOverrideCursor();
    }
}

void ConsoleUiAdapter::Attach(Parts parts) {
    m_parts = std::move(parts);
}

void ConsoleUiAdapter::SetBusyCursor(bool busy) {
    // Qt stacks override cursors, so the flag keeps at most one of ours there: busy, busy, idle
    // sets one and restores one.
    if (busy && !m_busyCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_busyCursor = true;
    } else if (!busy && m_busyCursor) {
        QApplication::restoreOverrideCursor();
        m_busyCursor = false;
    }
}

void ConsoleUiAdapter::PushFields() {
    m_parts.grid->Refresh();
    m_parts.menu->UpdateTrackingItem();
    // The summary also depends on the connection and the wall's size, so it is redone here even
    // when no mark changed.
    ShowSilentSummary();
    m_parts.menu->FollowSlideShow();
}

void ConsoleUiAdapter::PullFields() {
    // Every control writes its field the moment it changes.
}

void ConsoleUiAdapter::EnableMainControls(bool enable) {
    for (QWidget* control : m_parts.mainControls) {
        control->setEnabled(enable);
    }
    // Qt takes the focus from a control that is disabled and does not give it back on enabling.
    if (enable) {
        m_parts.mainWindow->setFocus();
    }
    PushFields();
}

int ConsoleUiAdapter::CheckedInput() {
    return m_parts.checkedInput();
}

void ConsoleUiAdapter::ShowMessageBox(const std::string& text) {
    m_presenter.ShowMessageBox(text);
}

void ConsoleUiAdapter::ShowMessage(int index) {
    m_presenter.ShowMessage(index);
}

void ConsoleUiAdapter::RefreshStatus() {
    m_parts.tools->Refresh(ToolDialog::Sheet);
}

void ConsoleUiAdapter::RefreshPicture() {
    m_parts.tools->Refresh(ToolDialog::Picture);
}

void ConsoleUiAdapter::RefreshTracking() {
    m_parts.tools->Refresh(ToolDialog::Tracking);
}

void ConsoleUiAdapter::LockDialog(ToolDialog dialog, bool lock) {
    // While the link is down the owner ignores an unlock, except for the data view.
    m_parts.tools->Lock(dialog, lock);
}

void ConsoleUiAdapter::AppendTraffic(const std::string& text, Rgb colour) {
    // With the data view closed the text is dropped, not kept for later.
    if (auto* view = m_parts.tools->Get<CDataViewDlg>(ToolDialog::DataView)) {
        view->AppendTraffic(text, colour);
    }
}

void ConsoleUiAdapter::OnWindowTimer(int id) {
    if (id == TimerId::Grid) {
        m_parts.gridTimer();
    } else if (id == TimerId::ConverterStatus) {
        // Only an open converter dialog has a status to sync; a late expiry
        // after it closed finds nothing.
        if (CToolDialog* converter = m_parts.tools->Find(ToolDialog::Converter)) {
            converter->OnMainTimer(id);
        }
    }
}

void ConsoleUiAdapter::UnitSilent(int unit, uint8_t command) {
    m_silent.Mark(unit, command, m_parts.clock->Now());
    m_parts.grid->Refresh();
    ShowSilentSummary();
    if (m_parts.tools != nullptr) {
        m_parts.tools->UnitOutcome(unit, false);
    }
}

void ConsoleUiAdapter::UnitAnswered(int unit) {
    // Asked before Answered() updates the record. An answer from an unmarked unit skips the
    // redraw, but the dialogs still hear of it.
    const bool wasSilent = m_silent.Find(unit) != nullptr;
    m_silent.Answered(unit, m_parts.clock->Now());
    if (wasSilent) {
        m_parts.grid->Refresh();
        ShowSilentSummary();
    }
    if (m_parts.tools != nullptr) {
        m_parts.tools->UnitOutcome(unit, true);
    }
}

void ConsoleUiAdapter::ShowSilentSummary() {
    m_parts.stateLine->ShowSilent(m_s, m_silent);
}

} // namespace novu
