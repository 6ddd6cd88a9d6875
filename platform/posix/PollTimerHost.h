// The window timers of the command engine on a PollLoop's clock: one
// one-shot timer per ID, and pauses that really block the caller, as they
// block the UI thread in the console. A timer re-armed from inside its own
// expiry counts from when that expiry was due (engine/TimerSchedule.h), as in
// the console, so that the same engine keeps the same rhythm here; so does a
// timer armed from inside the expiry of one armed to run at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "engine/Seams.h"
#include "platform/posix/PollLoop.h"

namespace novu {

class PollTimerHost : public ITimerHost {
  public:
    explicit PollTimerHost(PollLoop& loop) : m_loop(loop) {}
    ~PollTimerHost() override;

    void SetTimer(int id, int ms) override;
    void KillTimer(int id) override;
    void Pause(int ms) override;
    void SetHandler(std::function<void(int)> handler) override;

    bool IsArmed(int id) const override { return m_armed.count(id) != 0; }

  private:
    struct Armed {
        uint64_t handle = 0; // the loop's timer
        int64_t dueNs = 0;
    };
    void Expire(int id, int64_t dueNs, bool atOnce);
    int64_t NowNs() const;

    PollLoop& m_loop;
    std::function<void(int)> m_handler;
    std::map<int, Armed> m_armed;
    // The expiry whose handler runs now (-1: none), when it was due, the
    // pauses its handler has made and whether it was armed to run at once.
    int m_firing = -1;
    int64_t m_firingDueNs = 0;
    int64_t m_firingPausedNs = 0;
    bool m_firingAtOnce = false; // armed with 0 ms
};

} // namespace novu
