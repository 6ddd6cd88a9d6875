// A wall's platform on Qt's event loop, as novud runs its walls: a QTimer
// host each for the engine, the runner and the wall, socket notifiers, queued
// calls, the local clock and the steady clock.
#pragma once

#include "platform/qt/LocalClock.h"
#include "platform/qt/QtFdWatcher.h"
#include "platform/qt/QtOwnerThread.h"
#include "platform/qt/QtTimerHost.h"
#include "service/line/WallPlatform.h"

namespace novu::service {

class QtWallPlatform {
  public:
    WallPlatform Platform();

  private:
    QtOwnerThread m_owner;
    QtFdWatcher m_watcher;
    QtTimerHost m_engineTimers;
    QtTimerHost m_runnerTimers;
    QtTimerHost m_ownTimers;
    LocalClock m_clock;
};

} // namespace novu::service
