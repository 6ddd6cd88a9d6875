/*
 * Gathers the timer hosts, watcher, owner and clocks that one QtWallPlatform holds into the bundle
 * a ServiceWall runs on.
 */
#include "service/line/QtWallPlatform.h"

#include <QDateTime>

#include <chrono>

namespace novu::service {

WallPlatform QtWallPlatform::Platform() {
    // Filled by position: the three timer hosts share a type, so swapping two would still compile.
    return {m_engineTimers,
            m_runnerTimers,
            m_ownTimers,
            m_watcher,
            m_owner,
            m_clock,
            [] {
                // Monotonic, as the QTimers' own clock is.
                return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
            },
            [] { return int64_t(QDateTime::currentMSecsSinceEpoch()); }};
}

} // namespace novu::service
