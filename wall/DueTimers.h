// The engine's timer host, seen from the line: the same timers, which the
// line holds still while one of the engine's frames waits for it. The engine
// counts its answer wait from its tick; a frame that left later than its
// tick would find its answer counted as missing. Held, the engine's time
// stands still: every armed timer comes that much later, and one armed
// meanwhile counts from the moment the frame went out. Whoever shares the
// line hears when a tick has run (the engine may have sent, or armed what
// it sends next).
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

    // From Hold to Release no timer expires; Release moves each due time on
    // by the time held. A second Hold before the Release changes nothing.
    void Hold();
    void Release();
    bool Held() const { return m_heldSince.has_value(); }
    // Runs after every expiry's handler has returned.
    void SetAfterExpiry(std::function<void()> after) { m_after = std::move(after); }

  private:
    ITimerHost& m_inner;
    std::function<int64_t()> m_now;
    std::map<int, int64_t> m_due;
    std::optional<int64_t> m_heldSince;
    std::function<void(int)> m_handler;
    std::function<void()> m_after;
};

} // namespace novu
