// The window timers of the command engine on a PollLoop's real clock: one
// one-shot timer per ID, and pauses that really block the caller, as they
// block the UI thread in the console.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "core/Seams.h"
#include "transport/PollLoop.h"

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
    PollLoop& m_loop;
    std::function<void(int)> m_handler;
    std::map<int, uint64_t> m_armed; // timer ID -> loop timer handle
};

} // namespace novu
