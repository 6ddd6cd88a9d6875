// When a window timer's next expiry falls. A sequence re-arms its timer from
// inside that timer's expiry, once per transmission; counted from whenever
// the tick ran and finished, every late wake-up and every tick's own work
// would add to the period. Counted from when the expiry was due instead (plus
// the pauses the tick makes on purpose, the 20 ms after a serial write),
// the transmissions keep their nominal spacing.
#pragma once

#include <cstdint>
#include <optional>

namespace novu {

struct TimerArm {
    int64_t dueNs = 0; // on the host's monotonic clock
    // What to arm a millisecond timer with now: the wait rounded down, so
    // that the rounding never makes the expiry late; see RemainingBeforeDue.
    int delayMs = 0;
};

// The expiry being handled when a timer is armed: when it was due and how
// long the handler has paused on purpose so far.
struct ExpiryInProgress {
    int64_t dueNs = 0;
    int64_t pausedNs = 0;
};

// Arms a timer for ms at nowNs. ownExpiry is set when the timer is re-armed
// from inside its own expiry; the due time is then counted from that expiry's
// due time, but never earlier than now.
TimerArm ScheduleTimer(int64_t nowNs, int ms, std::optional<ExpiryInProgress> ownExpiry);

// A millisecond timer armed with the rounded-down delay expires up to a
// millisecond before its due time: the wait still left, at most that
// millisecond (an expiry earlier than that is taken as it comes).
int64_t RemainingBeforeDue(int64_t nowNs, int64_t dueNs);

} // namespace novu
