/*
 * Runs the read cycle the converter pages share. Refresh lets the subclass prepare its controls,
 * sends its read command and arms the answer wait; on expiry the page looks at the shared receive
 * frame, and NextWaitStep decides whether to decode it, look again or give up. A subclass that has
 * sent a change can call SettleAfter, which swaps the wait for a pause and by default reads again
 * afterwards. Stop also drops the timer handler and so ends the page's timing for good, while
 * StopWaiting leaves the page able to read again.
 */
#include "ui/converter/CConverterPage.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

#include "engine/MessageCatalog.h"
#include "engine/ProtocolEngine.h"
#include "ui/common/MessagePresenter.h"

namespace novu {

CConverterPage::CConverterPage(const ConverterPageContext& context, QWidget* parent)
    : QWidget(parent), m_s(context.state), m_context(context) {
    m_timers.SetHandler([this](int id) { OnTimer(id); });
}

CConverterPage::~CConverterPage() {
    Stop();
}

void CConverterPage::Stop() {
    m_timers.KillRange(PageTimer::AnswerWait, PageTimer::Settle);
    m_timers.SetHandler(nullptr);
}

void CConverterPage::StopWaiting() {
    m_timers.KillRange(PageTimer::AnswerWait, PageTimer::Settle);
}

void CConverterPage::Refresh() {
    // This read takes the place of one still pending after a settle pause, which would otherwise
    // start a second read in the middle of the wait.
    m_timers.KillTimer(PageTimer::Settle);
    if (!Connected()) {
        // A read now would leave the page waiting for nothing.
        m_timers.KillTimer(PageTimer::AnswerWait);
        OnGiveUp();
        return;
    }
    BeginRead();
    m_context.engine.ProtocolFuncToDVI(ReadCommand());
    m_timers.SetTimer(PageTimer::AnswerWait, AnswerFirstLookMs);
}

void CConverterPage::Send(uint8_t code) {
    if (Connected()) {
        m_context.engine.ProtocolFuncToDVI(code);
    }
}

void CConverterPage::SettleAfter(int ms) {
    m_timers.KillTimer(PageTimer::AnswerWait);
    m_timers.SetTimer(PageTimer::Settle, ms);
}

bool CConverterPage::ShowBox(const char* text) {
    // The modal box runs its own event loop, in which the page can be deleted; the guarded pointer
    // then turns null, and the caller must not touch the page after a false.
    const QPointer<CConverterPage> self(this);
    m_context.presenter.ShowMessageBox(text);
    return !self.isNull();
}

CValueRow* CConverterPage::AddRow(const ConverterRow& row, QPushButton* minus, QLineEdit* edit,
                                  QPushButton* plus, std::function<int()> get,
                                  std::function<void(int)> set) {
    auto* valueRow = m_rows.Add(new CValueRow(minus, edit, plus, row.Range));
    valueRow->SetGate([this] { return Connected(); });
    valueRow->SetCurrent(get);
    valueRow->SetOutOfRange([this] { m_context.presenter.ShowMessage(MsgOutOfRange); });
    const uint8_t command = row.Command;
    const bool quiet = row.Quiet;
    valueRow->SetApply(
        [this, get = std::move(get), set = std::move(set), command, quiet](int value) {
            // The frame is built from the value, so it is set first; a command
            // the engine refuses puts back the value the converter has.
            const int old = get();
            set(value);
            if (quiet) {
                m_s.QuietCommand = 1;
            }
            // A refusal shows only as a change of this counter across the send. With 10 in the
            // state and 12 applied, the count going from 3 to 4 puts 10 back; an unchanged count
            // keeps 12.
            const unsigned refusals = m_context.engine.Refusals();
            Send(command);
            if (m_context.engine.Refusals() != refusals) {
                set(old);
            }
        });
    return valueRow;
}

void CConverterPage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        Refresh();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CConverterPage::OnTimer(int id) {
    // Stopped before the dispatch, because the handlers may arm the same ID again for the next
    // look.
    m_timers.KillTimer(id);
    if (id == PageTimer::AnswerWait) {
        OnAnswerWaitTimer();
    } else if (id == PageTimer::Settle) {
        OnSettleTimer();
    }
}

void CConverterPage::OnAnswerWaitTimer() {
    const uint8_t* rx = m_s.RxFrame.data();
    WaitView view;
    view.Passed = IsOwnAnswer(rx);
    view.Connected = Connected();
    view.SequenceRunning = m_context.sequenceRunning && m_context.sequenceRunning();
    view.RetryLeft = m_s.RetryLeft;
    switch (NextWaitStep(view)) {
    case WaitStep::Decode:
        OnAnswer(rx);
        break;
    case WaitStep::LookAgain:
        m_timers.SetTimer(PageTimer::AnswerWait, AnswerLookAgainMs);
        break;
    case WaitStep::GiveUp:
        OnGiveUp();
        break;
    }
}

void SetWidgetsEnabled(const std::vector<QWidget*>& widgets, bool enabled) {
    for (QWidget* w : widgets) {
        if (w != nullptr) {
            w->setEnabled(enabled);
        }
    }
}

void ClearGroup(QButtonGroup* group) {
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for the loop and then put back as it was.
    const bool exclusive = group->exclusive();
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons()) {
        button->setChecked(false);
    }
    group->setExclusive(exclusive);
}

} // namespace novu
