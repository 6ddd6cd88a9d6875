// What one wall of the service runs on: three timer hosts, the watcher of
// its socket's descriptor, the thread its posted calls run on and its
// clocks. novud gives every wall Qt's (QtWallPlatform); a test gives it one
// virtual clock, so that the wall's line, its queue and its timers run in
// process, to the millisecond.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/Seams.h"
#include "transport/FdWatcher.h"
#include "transport/OwnerThread.h"

namespace novu::service {

struct WallPlatform {
    // The engine's timers and the runner's, as a wall session takes them.
    ITimerHost& engineTimers;
    ITimerHost& runnerTimers;
    // The wall's own: the link's reopening, the poll, the power timer, the
    // line arbiter's two.
    ITimerHost& ownTimers;
    IFdWatcher& watcher;
    IOwnerThread& owner;
    // The date and time of day the power timer's entries are matched to.
    IClock& localTime;
    // Monotonic milliseconds, the clock the three timer hosts count on: the
    // line compares the engine's due times with it.
    std::function<int64_t()> lineMs;
    // Milliseconds since 1970, for when a unit was last heard.
    std::function<int64_t()> epochMs;
};

} // namespace novu::service
