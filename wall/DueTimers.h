// The engine's timer host, seen from the line: the same timers, and when the
// next of them is due. Whoever shares the line with the engine asks it how
// long the line stays free before the engine's next tick, and hears when a
// tick has run (the engine may have sent, or armed what it sends next).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "engine/Seams.h"

namespace novu {

class DueTimers final : public ITimerHost {
  public:
    // nowMs is the clock the due times are counted on (monotonic, ms).
    DueTimers(ITimerHost& inner, std::function<int64_t()> nowMs);

    void SetTimer(int id, int ms) override;
    void KillTimer(int id) override;
    bool IsArmed(int id) const override { return m_due.count(id) != 0; }
    void Pause(int ms) override { m_inner.Pause(ms); }
    void SetHandler(std::function<void(int)> handler) override;

    // When the earliest armed timer is due; none when nothing is armed.
    std::optional<int64_t> NextDue() const;
    // Runs after every expiry's handler has returned.
    void SetAfterExpiry(std::function<void()> after) { m_after = std::move(after); }

  private:
    ITimerHost& m_inner;
    std::function<int64_t()> m_now;
    std::map<int, int64_t> m_due;
    std::function<void(int)> m_handler;
    std::function<void()> m_after;
};

} // namespace novu
