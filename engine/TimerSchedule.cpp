/*
 * Works out when a timer is due and the whole milliseconds to arm it with, then the wait that
 * rounding left over.
 */
#include "engine/TimerSchedule.h"

#include <algorithm>

namespace novu {

namespace {
constexpr int64_t NsPerMs = 1000000;
} // namespace

TimerArm ScheduleTimer(int64_t nowNs, int ms, std::optional<ExpiryInProgress> ownExpiry) {
    const int64_t periodNs = int64_t(std::max(ms, 0)) * NsPerMs;
    int64_t dueNs = nowNs + periodNs;
    if (ownExpiry) {
        // Due at 100 ms, paused 20, period 50: due at 170, so at 130 the delay is 40.
        dueNs = std::max(ownExpiry->dueNs + ownExpiry->pausedNs + periodNs, nowNs);
    }
    return TimerArm{dueNs, int((dueNs - nowNs) / NsPerMs)};
}

int64_t RemainingBeforeDue(int64_t nowNs, int64_t dueNs) {
    const int64_t left = dueNs - nowNs;
    return left > 0 && left <= NsPerMs ? left : 0;
}

} // namespace novu
