// Several timer hosts on one virtual clock, as a program has several on one
// loop (the engine's, the runner's, a wall's own): each has its own IDs and
// its own handler, and their expiries come in the order of the one clock.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/VirtualHost.h"

namespace novu::test {

class SplitTimers {
  public:
    explicit SplitTimers(VirtualTimerHost& clock, int hosts = 2) : m_clock(clock) {
        for (int i = 0; i < hosts; ++i) {
            m_views.push_back(std::make_unique<View>(m_clock, i * Base));
        }
        m_clock.SetHandler([this](int id) {
            const std::size_t view = std::size_t(id / Base);
            if (view < m_views.size() && m_views[view]->handler) {
                // A copy: the handler may replace itself.
                auto handler = m_views[view]->handler;
                handler(id % Base);
            }
        });
    }
    ITimerHost& First() { return *m_views[0]; }
    ITimerHost& Second() { return *m_views[1]; }
    ITimerHost& Host(int i) { return *m_views[std::size_t(i)]; }

  private:
    static constexpr int Base = 1000000;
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
    std::vector<std::unique_ptr<View>> m_views;
};

} // namespace novu::test
