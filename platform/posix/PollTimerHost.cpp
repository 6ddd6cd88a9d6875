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
    // A tick armed to run at once (the one that takes an answer) also lends
    // its due time to the timers it arms: the quiet gap after an answer then
    // counts from the answer, and the tick's own work (decoding, printing the
    // result) falls inside the gap instead of adding to it.
    if (id == m_firing || (m_firing != -1 && m_firingAtOnce)) {
        own = ExpiryInProgress{m_firingDueNs, m_firingPausedNs};
    }
    const int64_t dueNs = ScheduleTimer(NowNs(), ms, own).dueNs;
    // The loop keeps nanoseconds, so the timer is armed for the due time
    // itself and never runs before it.
    const PollLoop::Clock::time_point due{std::chrono::nanoseconds(dueNs)};
    const bool atOnce = ms <= 0;
    m_armed[id] = Armed{
        m_loop.StartTimerAt(due, [this, id, dueNs, atOnce] { Expire(id, dueNs, atOnce); }), dueNs};
}

void PollTimerHost::Expire(int id, int64_t dueNs, bool atOnce) {
    m_armed.erase(id);
    if (!m_handler) {
        return;
    }
    // A handler may run the loop again (waiting for an answer) in which other
    // timers expire: each expiry keeps its own record.
    const int outerFiring = m_firing;
    const int64_t outerDue = m_firingDueNs;
    const int64_t outerPaused = m_firingPausedNs;
    const bool outerAtOnce = m_firingAtOnce;
    m_firing = id;
    m_firingDueNs = dueNs;
    m_firingPausedNs = 0;
    m_firingAtOnce = atOnce;
    m_handler(id);
    m_firing = outerFiring;
    m_firingDueNs = outerDue;
    m_firingPausedNs = outerPaused;
    m_firingAtOnce = outerAtOnce;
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
