/*
 * Starts engine commands for the dialogs, detects refusals by comparing the engine's start count
 * around each call, and works out how long an answer may take.
 */
#include "engine/ServiceCommands.h"

#include <algorithm>

#include "engine/ProtocolEngine.h"

namespace novu {

namespace {
constexpr int SparePolls = 2;
} // namespace

bool TakesCommands(const SessionState& s) {
    return s.Connected == 1 && s.ProtocolBusy == 0;
}

bool SendQuiet(SessionState& s, ProtocolEngine& engine, uint8_t code) {
    if (!TakesCommands(s)) {
        return false;
    }
    const uint32_t before = engine.StartedCommands();
    // Set before the call that consumes it; if ProtocolFunc still refuses, the engine withdraws
    // it.
    s.QuietCommand = 1;
    engine.ProtocolFunc(code);
    return engine.StartedCommands() != before;
}

int PollBudget(const SessionState& s, int pollMs, int periodMs) {
    pollMs = std::max(pollMs, 1);
    const int total = (int(s.RtyNum) + 1) * std::max(periodMs, 1);
    // Rounds up: RtyNum 20, period 70 and poll 100 give 1470 ms, so 15 polls plus 2 spare.
    return (total + pollMs - 1) / pollMs + SparePolls;
}

uint32_t StartRead(ProtocolEngine& engine, uint8_t code) {
    const uint32_t started = engine.StartedCommands();
    engine.ProtocolFunc(code);
    // The second test guards the dereference below.
    if (engine.StartedCommands() == started || !engine.Running()) {
        return 0;
    }
    return engine.Running()->number;
}

bool ReadRuns(const ProtocolEngine& engine, uint32_t number) {
    return number != 0 && engine.Running() && engine.Running()->number == number;
}

int SinglePeriodMs(const SessionState& s) {
    return int(s.DelayTime) + (s.LanMode == 1 ? 0 : SerialSendPauseMs);
}

} // namespace novu
