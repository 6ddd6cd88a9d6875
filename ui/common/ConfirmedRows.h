// The value rows of a service window as the selected unit confirmed them
// (ui/model/ConfirmedValue.h), with the sending that goes with it: a step
// goes out at once, or, while the row's previous frame is out, waits and
// goes out once the engine is done with it; the dialog tells it what the
// unit did with each frame.
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "engine/Seams.h"
#include "ui/model/ConfirmedValue.h"

namespace novu {

class ConfirmedRows {
  public:
    struct Hooks {
        // Sends row k's value; false when the engine did not take it.
        std::function<bool(std::size_t k, int value)> send;
        // Whether the engine is done with the command that ran.
        std::function<bool()> lineFree;
        // Puts row k's text into its edit.
        std::function<void(std::size_t k)> show;
    };
    // timers/timerId: the dialog's, for the wait of a step for the line.
    ConfirmedRows(std::size_t count, Hooks hooks, ITimerHost& timers, int timerId);

    // A step or Enter of row k asked for value.
    void Ask(std::size_t k, int value);
    // A read answered with the unit's value for row k.
    void Confirm(std::size_t k, int value);
    // A new read, a failed one, another unit, no link: nothing is known.
    void ForgetAll();
    // What the unit did with the frame that was out.
    void UnitOutcome(bool answered);
    // The dialog's timerId expired.
    void OnTimer();

    QString Text(std::size_t k) const { return QString::fromStdString(m_values[k].Text()); }
    bool AllKnown() const;
    bool Waiting() const { return m_timers.IsArmed(m_timerId); }

  private:
    std::vector<ConfirmedValue> m_values;
    Hooks m_hooks;
    ITimerHost& m_timers;
    int m_timerId;
    std::optional<std::size_t> m_nextRow;
    int m_nextValue = 0;
};

} // namespace novu
