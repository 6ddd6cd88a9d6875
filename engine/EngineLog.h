// The engine's lines in the diagnostic log: each command's start and end,
// each unit's outcome, refusals and the operator's cancel. A line is only
// built while the engine topic is on.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Log.h"
#include "engine/RunningCommand.h"

namespace novu {

// "command 3, display: Power On (0x40) started"; a code of any other origin
// is named by its value, "command 4, converter (quiet): 0x42 ended".
std::string CommandLogLine(const RunningCommand& command, const char* what);

class EngineLog {
  public:
    // Null for no log.
    void Set(ILog* log) { m_log = log; }

    // what: "started", "ended", "abandoned".
    void Command(const RunningCommand& command, const char* what);
    void Refused();
    void Cancelled();
    void UnitAnswered(int unit);
    void UnitSilent(int unit, uint8_t command);

  private:
    ILog* m_log = nullptr;
};

} // namespace novu
