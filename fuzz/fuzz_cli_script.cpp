// Fuzzes novu-cli's script reader: the input is a script, read line by
// line as `novu-cli script` does. Each line is blank, a sleep within its
// bounds, a command for the script's wall, or a refusal that says why.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/cli/CliScript.h"

using namespace novu::cli;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Request outer;
    RunSettings settings;
    settings.columns = 4;
    settings.rows = 3;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const ScriptLine line =
            ReadScriptLine(std::string(text.substr(at, end - at)), outer, settings);
        switch (line.kind) {
        case ScriptLine::Kind::Refused:
            if (line.error.empty()) {
                __builtin_trap();
            }
            break;
        case ScriptLine::Kind::Sleep:
            if (line.sleepMs < 0 || line.sleepMs > 86400 * 1000) {
                __builtin_trap();
            }
            break;
        default:
            break;
        }
        at = end + 1;
    }
    return 0;
}
