// Two timer hosts on one virtual clock, as a program has two on one loop
// (the engine's and the runner's): each has its own IDs and its own handler.
#pragma once

#include <functional>

#include "core/VirtualHost.h"

namespace novu::test {

class SplitTimers {
  public:
    explicit SplitTimers(VirtualTimerHost& clock) : m_clock(clock) {
        m_clock.SetHandler([this](int id) {
            View& view = id >= SecondBase ? m_second : m_first;
            if (view.handler) {
                view.handler(id >= SecondBase ? id - SecondBase : id);
            }
        });
    }
    ITimerHost& First() { return m_first; }
    ITimerHost& Second() { return m_second; }

  private:
    static constexpr int SecondBase = 1000000;
    struct View : ITimerHost {
        View(VirtualTimerHost& clock, int base) : clock(clock), base(base) {}
        void SetTimer(int id, int ms) override { clock.SetTimer(base + id, ms); }
        void KillTimer(int id) override { clock.KillTimer(base + id); }
        bool IsArmed(int id) const override { return clock.IsArmed(base + id); }
        void Pause(int ms) override { clock.Pause(ms); }
        void SetHandler(std::function<void(int)> h) override { handler = std::move(h); }
        VirtualTimerHost& clock;
        int base;
        std::function<void(int)> handler;
    };
    VirtualTimerHost& m_clock;
    View m_first{m_clock, 0};
    View m_second{m_clock, SecondBase};
};

} // namespace novu::test
