// What one value row of a service window shows of the selected unit: a value
// the unit confirmed (it answered the read that carried it, or the change
// that set it), the operator's target while it is on its way, or "?" when
// nothing is known. A value the unit never took is never shown as its own.
//
// Quick steps: while the frame for one target is out, a newer target waits
// (only the latest one); the wall gets it once that frame is done and
// answered. A unit that stays silent takes nothing: the waiting target is
// dropped and the row shows the last confirmed value again.
#pragma once

#include <optional>
#include <string>

namespace novu {

class ConfirmedValue {
  public:
    // A read answered with the unit's value.
    void Confirm(int value);
    // Nothing is known any more: a read that failed, another unit, no link.
    void Forget();
    // The operator asks for target. Returns the value to send now, or
    // nothing when a frame of this row is still out (target then waits).
    std::optional<int> Ask(int target);
    // The frame that was out was not sent after all (the engine refused it).
    void NotSent();
    // The frame that was out is done; answered: the unit took it. Returns
    // the waiting target to send next, if there is one and the unit answered.
    std::optional<int> Done(bool answered);

    bool Sending() const { return m_sending.has_value(); }
    std::optional<int> Confirmed() const { return m_confirmed; }
    // The number the row's steps start from: the target it shows.
    std::optional<int> Shown() const;
    // The edit's text: the latest target, else the confirmed value, else "?".
    std::string Text() const;

  private:
    std::optional<int> m_confirmed;
    std::optional<int> m_sending;
    std::optional<int> m_waiting;
};

} // namespace novu
