// novu-cli's commands on the wall library's bench (the real engine and the
// one runner in virtual time, with a scripted wall): what a parsed command
// puts on the wire can be checked byte by byte and millisecond by
// millisecond, without a socket.
#pragma once

#include <string>
#include <vector>

#include "tools/cli/CliCommands.h"
#include "tools/cli/CliPlan.h"
#include "tools/cli/CliRunner.h"
#include "wall/WallBench.h"

namespace novu::cli::test {

using novu::test::Bytes;
using novu::test::VirtualTimerHost;

// A command line as the shell splits it (no quoting needed here).
inline std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    for (std::size_t start = 0; start < line.size();) {
        const std::size_t space = line.find(' ', start);
        const std::size_t end = space == std::string::npos ? line.size() : space;
        if (end > start) {
            words.push_back(line.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

class VirtualPump : public IEventPump {
  public:
    explicit VirtualPump(VirtualTimerHost& clock) : m_clock(clock) {}
    bool RunUntil(const std::function<bool()>& done, int maxMs) override {
        const long end = m_clock.Now() + maxMs;
        while (!done()) {
            if (m_clock.Now() >= end) {
                return done();
            }
            m_clock.Advance(1);
        }
        return true;
    }

  private:
    VirtualTimerHost& m_clock;
};

using wall::test::Answer;
using wall::test::StatusData;

// The wall library's bench with the program's own first step: the words
// parsed, then planned on a wall of the given size and run.
struct CliBench : wall::test::WallBench {
    VirtualPump pump{clock};

    // Parses args, plans on a wall of the given size and runs it.
    RunOutcome Run(const std::vector<std::string>& args, int columns, int rows, int retries = 3) {
        const Parsed parsed = ParseArguments(args);
        if (parsed.outcome != ParseOutcome::Run) {
            ADD_FAILURE() << parsed.text;
            return {};
        }
        request = parsed.request;
        settings.columns = columns;
        settings.rows = rows;
        settings.retries = retries;
        plan = BuildPlan(request, settings);
        if (!plan.error.empty()) {
            ADD_FAILURE() << plan.error;
            return {};
        }
        const RunOutcome out =
            RunPlan(runner, pump, plan, settings, request.waitMs.value_or(DefaultRawWaitMs));
        // The program may end before the engine's end of command; the engine
        // is let finish here, so that whatever it would still send is seen.
        returnedAt = clock.Now();
        sentBeforeReturn = lan.sent.size() + serial.sent.size();
        pump.RunUntil([this] { return timers.Idle(); }, 60000);
        idleAt = clock.Now();
        return out;
    }

    long returnedAt = 0;
    long idleAt = 0; // when the engine had ended the command
    std::size_t sentBeforeReturn = 0;

    Request request;
    Plan plan;
};

} // namespace novu::cli::test
