// The "Status" page of the LCD control sheet: asks the selected unit for its
// status and shows the answer decoded into thirteen texts.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

#include "protocol/StatusAnswer.h"
#include "ui/common/WindowTimers.h"

class QLabel;

namespace Ui {
class CPStatusPageDlg;
}

namespace novu {

struct SessionState;
class ProtocolEngine;

class CPStatusPageDlg : public QWidget {
    Q_OBJECT
  public:
    CPStatusPageDlg(SessionState& state, ProtocolEngine& engine, QWidget* parent = nullptr);
    ~CPStatusPageDlg() override;

    // Clears the digits, shows "RcvData" everywhere, asks for the status and
    // starts watching for the answer.
    void RequestStatus();
    // Stops the page's timer (the sheet is closing).
    void StopTimers();
    // Without a link: the unit's values are not known, the console's own
    // version stays.
    void ShowNotKnown();
    bool IsWaiting() const { return m_timers.IsActive(DecodeTimer); }

    QLabel* Value(StatusField field) const { return m_values[static_cast<int>(field)]; }

  private:
    static constexpr int DecodeTimer = 1;
    void OnTimer(int id);
    void OnDecodeTimer();
    void ShowTexts(const std::array<std::string, StatusFieldCount>& texts);

    std::unique_ptr<Ui::CPStatusPageDlg> m_ui;
    SessionState& m_s;
    ProtocolEngine& m_engine;
    WindowTimers m_timers;
    std::array<QLabel*, StatusFieldCount> m_values{};
    int m_pollsLeft = 0;
    uint32_t m_read = 0; // the engine's number of the request, 0 for none
};

} // namespace novu
