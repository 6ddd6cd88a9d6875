// The operator's account of the command he gave: which units answered and
// which stayed silent, how far it has got, and how it ended, told to the
// watcher (the status line). The refreshes and reads an end step starts on
// the command's behalf belong to it and are no commands of their own. It
// reads the session for the units it counts and never changes it.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/CommandReport.h"
#include "engine/RunningCommand.h"
#include "engine/SessionState.h"

namespace novu {

class CommandTally {
  public:
    explicit CommandTally(const SessionState& state) : m_s(state) {}
    // Null for nobody.
    void SetWatcher(ICommandWatcher* watcher) { m_watcher = watcher; }

    // A command started on sequence (0 for a frame sent at once). A follow-up
    // (a refresh the end step asked for) keeps the account it follows; design
    // names the layout sequence that sends the grid. An account still open is
    // closed first as done: a converter read that replaced a resend.
    void Begin(CommandOrigin origin, uint8_t code, int sequence, bool followUp, bool design);
    // The frame list's entries, counted once its frame is built.
    void SetCount(int count);
    // A unit is done with. A late answer moves a unit from silent to answered.
    void Unit(int unit, bool answered);
    // Tells the watcher the unit StepId addresses, once per unit, for a
    // command that goes through several units.
    void Progress();
    // Closes the account; the watcher hears the result.
    void End(CommandEnd how);
    // A command call that started nothing, at the operator's hand.
    void Refused(RefusalReason reason);
    // The unit the command addressed last.
    int AddressedUnit() const;

  private:
    // Units (or list entries) sequence goes through.
    int UnitsOf(int sequence) const;

    const SessionState& m_s;
    ICommandWatcher* m_watcher = nullptr;
    // Open from the operator's command until its result is reported.
    std::optional<CommandResult> m_result;
    int m_sequence = 0;
    // The command that started last is a follow-up of the open account.
    bool m_followUp = false;
    CommandProgress m_lastProgress;
    // RetryLeft when the unit of the last report came up: below it, that
    // unit stayed silent and is being sent again.
    int m_retriesAtUnit = 0;
};

} // namespace novu
