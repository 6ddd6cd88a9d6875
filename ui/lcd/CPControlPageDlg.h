// The "Control" page of the LCD control sheet: service commands for the
// selected unit (test patterns, global offset, auto power, DTV over-scan,
// fan mode and check, over-temperature down, elapsed-time reset, IP serial
// number read and write).
#pragma once

#include <QWidget>

#include <memory>

#include "ui/common/WindowTimers.h"

class QLineEdit;

namespace Ui {
class CPControlPageDlg;
}

namespace novu {

struct SessionState;
class ProtocolEngine;

class CPControlPageDlg : public QWidget {
    Q_OBJECT
  public:
    CPControlPageDlg(SessionState& state, ProtocolEngine& engine, QWidget* parent = nullptr);
    ~CPControlPageDlg() override;

    // The digits of IpSerial and ElapsedDigits into the two edits, both enabled.
    void ShowSerialAndElapsed();
    // Every command control but the four fan buttons.
    void EnableCommandControls(bool enable);
    // The two digit edits, while a refresh reads them anew.
    void DisableDigitEdits();
    // The IP serial write ("Set", Enter).
    void WriteIpSerial();
    void StopTimers();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    static constexpr int GetTimer = 1;
    void OnTimer(int id);
    void OnGetTimer();
    void Command(uint8_t code);
    void OnElapsedEdited();
    void OnIpGet();

    std::unique_ptr<Ui::CPControlPageDlg> m_ui;
    SessionState& m_s;
    ProtocolEngine& m_engine;
    WindowTimers m_timers;
    bool m_initialised = false;
    int m_pollsLeft = 0;
};

} // namespace novu
