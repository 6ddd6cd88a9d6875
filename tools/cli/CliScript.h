// The lines of a script (novu-cli script FILE) and of the monitor's input:
// each holds the arguments of one command as they would follow the link
// options on the command line, or "sleep SECONDS", or a "#" comment. A line
// runs on the link the script opened, so it may not name a link of its own.
#pragma once

#include <deque>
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

// The monitor's input, as it comes on a non-blocking descriptor (a terminal,
// or a pipe that a script fills at its own pace): whole lines, never a wait.
class InputLines {
  public:
    // One read of fd, called when it is readable: the lines it completes
    // join Lines(). False once the input has ended (its end, or an error
    // other than EAGAIN or EINTR); a last line without a line end joins then.
    bool Read(int fd);
    bool Ended() const { return m_ended; }
    std::deque<std::string>& Lines() { return m_lines; }

  private:
    std::deque<std::string> m_lines;
    std::string m_partial;
    bool m_ended = false;
};

} // namespace novu::cli
