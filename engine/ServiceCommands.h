// What the service dialogs (LCD control sheet, picture control, tracking)
// share when they talk to the engine: sending a value change as a quiet
// command, and how long a dialog waits for the answer to its request before
// it gives up.
#pragma once

#include <cstdint>

#include "engine/EngineTimers.h" // the engine periods the dialogs wait on
#include "engine/SessionState.h"

namespace novu {

class ProtocolEngine;

// True when ProtocolFunc takes a command now (connected, no command with
// busy indication running).
bool TakesCommands(const SessionState& s);

// Sends code as a quiet command (no busy state, no refresh after it) and
// says whether the engine took it. When the engine refuses it, nothing
// changes, not even QuietCommand, so a refused value change cannot leave the
// flag behind for the next command.
bool SendQuiet(SessionState& s, ProtocolEngine& engine, uint8_t code);

// A value row's change: field takes value and code goes out quietly. The
// frame is built from the field, so it is set first; when the engine does
// not take the command (no link, another command or its sequence still
// running) the field gets back the value it had, the one the unit has, and
// the row shows and later saves only values that were sent.
template <class Field>
bool SendQuietValue(SessionState& s, ProtocolEngine& engine, Field& field, int value,
                    uint8_t code) {
    const Field old = field;
    field = static_cast<Field>(value);
    if (SendQuiet(s, engine, code)) {
        return true;
    }
    field = old;
    return false;
}

// The number of polls, pollMs apart, a dialog makes before it gives up on
// an answer: enough to cover every transmission the engine makes for the
// request (RtyNum of them, periodMs apart, plus the serial pause), and a
// little more. The dialogs also watch RetryLeft; this bound only keeps a
// dialog from polling for ever when nothing runs that would change it.
int PollBudget(const SessionState& s, int pollMs, int periodMs);

// A dialog's read: asks for code and gives the number of the command that
// went out for it (RunningCommand::number), or 0 when the engine refused it
// and no answer is coming.
uint32_t StartRead(ProtocolEngine& engine, uint8_t code);

// Whether the command of that number still runs: a dialog looks for the
// answer to its read while it does, and once it has ended (answered, given
// up, or cut off) an answer not found is not coming. 0 never runs.
bool ReadRuns(const ProtocolEngine& engine, uint32_t number);

// The period of the single sequence as the engine will run it for the next
// command (DelayTime, plus the pause after each serial write).
int SinglePeriodMs(const SessionState& s);

} // namespace novu
