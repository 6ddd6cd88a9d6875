// The rolling clock: HH:MM in white on black, each minute change shown as an
// upward wipe during second 59. It sits where a static "Current Time" control
// of a dialog stood (Designer can promote a plain QWidget to it) and runs from
// Start() until it is destroyed.
#pragma once

#include <QWidget>
#include <memory>

#include "ui/model/RollingClock.h"

namespace novu {

class CRollingClk : public QWidget {
    Q_OBJECT

  public:
    explicit CRollingClk(QWidget* parent = nullptr);
    ~CRollingClk() override;

    // Without a clock the local time of day is read; without a timer host
    // the clock runs its own Qt timers.
    void Start(IClock* clock = nullptr, ITimerHost* timers = nullptr);
    bool IsStarted() const { return m_face != nullptr; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void OnTimer(int id);

    std::unique_ptr<IClock> m_ownClock;
    std::unique_ptr<ITimerHost> m_ownTimers;
    std::unique_ptr<RollingClock> m_face;
};

} // namespace novu
