#include "platform/posix/PollTimerHost.h"

#include <chrono>
#include <optional>
#include <thread>

#include "engine/TimerSchedule.h"

namespace novu {

PollTimerHost::~PollTimerHost() {
    for (const auto& [id, armed] : m_armed) {
        m_loop.CancelTimer(armed.handle);
    }
}

int64_t PollTimerHost::NowNs() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(m_loop.Now().time_since_epoch())
        .count();
}

void PollTimerHost::SetTimer(int id, int ms) {
    KillTimer(id);
    std::optional<ExpiryInProgress> own;
    if (id == m_firing) {
        own = ExpiryInProgress{m_firingDueNs, m_firingPausedNs};
    }
    const int64_t dueNs = ScheduleTimer(NowNs(), ms, own).dueNs;
    // The loop keeps nanoseconds, so the timer is armed for the due time
    // itself and never runs before it.
    const PollLoop::Clock::time_point due{std::chrono::nanoseconds(dueNs)};
    m_armed[id] = Armed{m_loop.StartTimerAt(due, [this, id, dueNs] { Expire(id, dueNs); }), dueNs};
}

void PollTimerHost::Expire(int id, int64_t dueNs) {
    m_armed.erase(id);
    if (!m_handler) {
        return;
    }
    // A handler may run the loop again (waiting for an answer) in which other
    // timers expire: each expiry keeps its own record.
    const int outerFiring = m_firing;
    const int64_t outerDue = m_firingDueNs;
    const int64_t outerPaused = m_firingPausedNs;
    m_firing = id;
    m_firingDueNs = dueNs;
    m_firingPausedNs = 0;
    m_handler(id);
    m_firing = outerFiring;
    m_firingDueNs = outerDue;
    m_firingPausedNs = outerPaused;
}

void PollTimerHost::KillTimer(int id) {
    auto it = m_armed.find(id);
    if (it != m_armed.end()) {
        m_loop.CancelTimer(it->second.handle);
        m_armed.erase(it);
    }
}

void PollTimerHost::Pause(int ms) {
    if (ms > 0) {
        // A pause is part of the tick's period on purpose (the 20 ms after a
        // serial write): its nominal length moves a re-arm on, its overrun not.
        if (m_firing != -1) {
            m_firingPausedNs += int64_t(ms) * 1000000;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

void PollTimerHost::SetHandler(std::function<void(int)> handler) {
    m_handler = std::move(handler);
}

} // namespace novu
