/*
 * Builds the text of the engine's log events and hands it to LogLine under the engine topic. Each
 * EngineLog method passes a lambda instead of a finished string, so the joining and the name
 * lookup stay out of the caller's path until the text is wanted.
 */
#include "engine/EngineLog.h"

#include "engine/SilentUnits.h"
#include "protocol/HexDigit.h"

namespace novu {

std::string CommandLogLine(const RunningCommand& c, const char* what) {
    // Indexed by the numeric value of CommandOrigin, so the order here must follow the
    // enumerators; a new origin needs an entry, or the lookup below reads past the array.
    static constexpr const char* Origins[] = {"display", "converter", "raw", "slide layout"};
    const std::string name =
        c.origin == CommandOrigin::Display ? CommandName(c.code) : HexCode(c.code);
    return "command " + std::to_string(c.number) + ", " + Origins[int(c.origin)] +
           (c.quiet ? " (quiet)" : "") + ": " + name + " " + what;
}

void EngineLog::Command(const RunningCommand& command, const char* what) {
    LogLine(m_log, LogTopic::Engine, [&] { return CommandLogLine(command, what); });
}

void EngineLog::Refused() {
    LogLine(m_log, LogTopic::Engine, [] { return std::string("command refused: another runs"); });
}

void EngineLog::Cancelled() {
    LogLine(m_log, LogTopic::Engine, [] { return std::string("cancelled by the operator"); });
}

void EngineLog::UnitAnswered(int unit) {
    LogLine(m_log, LogTopic::Engine, [&] { return "unit " + std::to_string(unit) + " answered"; });
}

void EngineLog::UnitSilent(int unit, uint8_t command) {
    LogLine(m_log, LogTopic::Engine,
            [&] { return "unit " + std::to_string(unit) + " silent to " + CommandName(command); });
}

} // namespace novu
