// The lines of a script (novu-cli script FILE) and of the monitor's input:
// each holds the arguments of one command as they would follow the link
// options on the command line, or "sleep SECONDS", or a "#" comment. A line
// runs on the link the script opened, so it may not name a link of its own.
#pragma once

#include <string>
#include <vector>

#include "tools/cli/CliCommands.h"
#include "tools/cli/CliPlan.h"

namespace novu::cli {

// Words split at blanks; "quoted words" keep their blanks.
std::vector<std::string> LineWords(const std::string& line);

struct ScriptLine {
    enum class Kind { Blank, Sleep, Command, Refused };
    Kind kind = Kind::Blank;
    int sleepMs = 0;
    Request request;      // Command: the line's request, --json as the outer one
    RunSettings settings; // Command: the outer settings with the line's own
    Plan plan;            // Command
    std::string error;    // Refused: why (a usage error, exit status 2)
};

// outer is the request that started the script or the monitor; settings the
// link and wall it resolved to.
ScriptLine ReadScriptLine(const std::string& text, const Request& outer,
                          const RunSettings& settings);

// The document that ends a script line: {"schema":1,"type":"scriptLine",...}.
std::string ScriptLineJson(int number, const std::string& text, int exitCode);

} // namespace novu::cli
