// What the five pages of the converter window share: they read the
// converter when they become active or get a right click, lock what the
// read may change while they wait, look at the answer buffer on their own
// timer 1 until the answer is there or cannot come any more, and send every
// change through the converter command entry with the channel last chosen
// in the window.
#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "engine/SessionState.h"
#include "ui/common/CValueRow.h"
#include "ui/common/WindowTimers.h"
#include "ui/model/ConverterPanel.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

namespace novu {

class IMessagePresenter;
class ITimerHost;
class ProtocolEngine;

struct ConverterPageContext {
    SessionState& state;
    ProtocolEngine& engine;
    IMessagePresenter& presenter;
    // The main window's timers (the status page arms timer 5 there).
    ITimerHost& mainTimers;
    // True while one of the engine's converter sequences is armed.
    std::function<bool()> sequenceRunning;
};

class CConverterPage : public QWidget {
    Q_OBJECT
  public:
    CConverterPage(const ConverterPageContext& context, QWidget* parent);
    ~CConverterPage() override;

    // The page became the active tab.
    void OnSetActive() { Refresh(); }
    // Locks the page's read-back controls, sends the read and starts the wait.
    // Without a link nothing can answer: the page shows its missing-answer state.
    void Refresh();
    // Enter in the page: applies the Enter target row; false without one.
    bool OnEnterKey() { return m_rows.Enter(); }
    // The window is closing: no timer of the page may fire any more.
    void Stop();
    // The link went: a read that waits gives up without its missing-answer
    // state, which would say the converter did not answer.
    void StopWaiting();
    bool Waiting() const { return m_timers.IsActive(PageTimer::AnswerWait); }
    bool Settling() const { return m_timers.IsActive(PageTimer::Settle); }

  protected:
    // The read command, the page's identity test on RxFrame and what the
    // page does before the read, with the answer and without it.
    virtual uint8_t ReadCommand() const = 0;
    virtual bool IsOwnAnswer(const uint8_t* rx) const = 0;
    virtual void BeginRead() = 0;
    virtual void OnAnswer(const uint8_t* rx) = 0;
    virtual void OnGiveUp() = 0;
    // Timer 2; by default the page reads again.
    virtual void OnSettleTimer() { Refresh(); }

    bool Connected() const { return m_s.Connected == 1; }
    // Sends one converter command (nothing without a link).
    void Send(uint8_t code);
    // Timer 2 with ms. A read still waiting is given up without its
    // missing-answer state: the command just sent replaces it, and the read
    // after the settling shows the result.
    void SettleAfter(int ms);
    // A plain message box; false when the page was destroyed meanwhile.
    bool ShowBox(const char* text);
    // A value row of the page's table, bound to its field.
    CValueRow* AddRow(const ConverterRow& row, QPushButton* minus, QLineEdit* edit,
                      QPushButton* plus, std::function<int()> get, std::function<void(int)> set);
    CValueRowGroup& Rows() { return m_rows; }

    void mousePressEvent(QMouseEvent* event) override;

    SessionState& m_s;
    ConverterPageContext m_context;

  private:
    void OnTimer(int id);
    void OnAnswerWaitTimer();

    WindowTimers m_timers;
    CValueRowGroup m_rows;
};

// Enables or disables a set of widgets together.
void SetWidgetsEnabled(const std::vector<QWidget*>& widgets, bool enabled);
// Clears every button of an exclusive group (a plain uncheck cannot).
void ClearGroup(QButtonGroup* group);

} // namespace novu
