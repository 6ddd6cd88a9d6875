// The timer host of one window on Qt: one single-shot precise QTimer per ID,
// living as long as the host does.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "core/Seams.h"

class QTimer;

namespace novu {

class WindowTimerHost : public ITimerHost {
  public:
    WindowTimerHost();
    ~WindowTimerHost() override;
    WindowTimerHost(const WindowTimerHost&) = delete;
    WindowTimerHost& operator=(const WindowTimerHost&) = delete;

    void SetTimer(int id, int ms) override;
    void KillTimer(int id) override;
    void Pause(int ms) override;
    void SetHandler(std::function<void(int)> handler) override;

  private:
    std::map<int, std::unique_ptr<QTimer>> m_timers;
    std::function<void(int)> m_handler;
};

} // namespace novu
