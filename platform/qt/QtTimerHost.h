// The window timers of one window: one single-shot QTimer per numeric ID,
// created on first use, so that re-arming an armed ID restarts it. A timer
// re-armed from inside its own expiry counts from when that expiry was due
// (engine/TimerSchedule.h), so that a sequence's transmissions keep their
// spacing however late the event loop wakes up.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

#include "engine/Seams.h"

namespace novu {

class QtTimerHost final : public QObject, public ITimerHost {
    Q_OBJECT
  public:
    explicit QtTimerHost(QObject* parent = nullptr);
    ~QtTimerHost() override;

    void SetTimer(int id, int ms) override;
    void KillTimer(int id) override;
    bool IsArmed(int id) const override { return IsActive(id); }
    void Pause(int ms) override;
    void SetHandler(std::function<void(int)> handler) override;

    // Stops every timer with an ID in [first, last].
    void KillRange(int first, int last);
    bool IsActive(int id) const;

  private:
    struct Slot {
        std::unique_ptr<QTimer> timer;
        qint64 dueNs = 0;
    };
    void Expire(int id);

    std::map<int, Slot> m_timers;
    std::function<void(int)> m_handler;
    QElapsedTimer m_clock;
    // The expiry whose handler runs now (-1: none), when it was due and the
    // pauses its handler has made.
    int m_firing = -1;
    qint64 m_firingDueNs = 0;
    qint64 m_firingPausedNs = 0;
};

} // namespace novu
