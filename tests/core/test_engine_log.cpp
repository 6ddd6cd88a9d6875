// The engine's diagnostic log: each command's start, each unit's outcome and
// the end, in the order they happen; nothing built for a topic that is off.
#include <gtest/gtest.h>

#include <algorithm>

#include "VirtualHost.h"
#include "engine/EngineLog.h"
#include "engine/Log.h"
#include "engine/SilentUnits.h"

using namespace novu;
using namespace novu::test;

namespace {

// A log that keeps every line in memory and fails the test if a line arrives for a topic that is
// off, so the engine has to respect Enabled before it calls Write.
class RecordingLog : public ILog {
  public:
    explicit RecordingLog(bool engineOn) : m_engineOn(engineOn) {}
    bool Enabled(LogTopic topic) const override { return topic == LogTopic::Engine && m_engineOn; }
    void Write(LogTopic topic, const std::string& line) override {
        // EXPECT rather than ASSERT: a line written while off is reported and still recorded, so
        // later checks see it too.
        EXPECT_TRUE(Enabled(topic)) << "written while off: " << line;
        lines.push_back(line);
    }
    std::vector<std::string> lines;

  private:
    bool m_engineOn;
};

// A wall of two units, 2 x 1, addressed one by one in all-units mode. The set given to Answering
// names the silent units, so unit 1 answers and unit 2 does not, and one command yields both
// outcomes.
struct LogBench : Bench {
    explicit LogBench(bool engineOn) : log(engineOn) {
        s.Xnum = 2;
        s.Ynum = 1;
        s.RtyNum = 1;
        s.CmndMode = ModeAllUnits;
        Answering({2});
        engine.SetLog(&log);
    }
    RecordingLog log;
};

TEST(EngineLog, TellsACommandFromStartToEnd) {
    LogBench b(true);
    b.engine.ProtocolFunc(0x40);
    // No timer has run yet, so the first command is still busy and the refusal is logged ahead of
    // either unit's outcome.
    b.engine.ProtocolFunc(0x41); // while the first runs
    b.timers.RunToIdle();
    const std::string on = CommandName(0x40);
    EXPECT_EQ(b.log.lines, (std::vector<std::string>{
                               "command 1, display: " + on + " started",
                               "command refused: another runs",
                               "unit 1 answered",
                               "unit 2 silent to " + on,
                               "command 1, display: " + on + " ended",
                           }));
}

TEST(EngineLog, SwitchedOffWritesNothing) {
    LogBench b(false);
    b.engine.ProtocolFunc(0x40);
    b.timers.RunToIdle();
    EXPECT_TRUE(b.log.lines.empty());
    // Without this check an engine that never ran the command would also leave the log empty and
    // pass.
    EXPECT_EQ(b.ui.silentUnits.size(), 1u); // the command did run
}

TEST(EngineLog, SaysWhenTheOperatorCancels) {
    LogBench b(true);
    b.engine.ProtocolFunc(0x40);
    // Cancelled before any timer runs, so only the start line precedes it and the cancel line must
    // sit at index 1.
    ASSERT_TRUE(b.engine.Cancel());
    b.timers.RunToIdle();
    const std::vector<std::string>& lines = b.log.lines;
    const auto cancelled = std::find(lines.begin(), lines.end(), "cancelled by the operator");
    ASSERT_NE(cancelled, lines.end());
    EXPECT_EQ(cancelled, lines.begin() + 1) << "told between the start and the end";
    EXPECT_FALSE(b.engine.Cancel()) << "nothing left to cancel";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "cancelled by the operator"), 1);
}

// Each origin names its command its own way: a display code by the command
// table's name, any other code by its value.
struct LineCase {
    // Also the suffix of the generated test's name, so it must be unique among the cases and hold
    // only characters gtest allows there.
    const char* name;
    RunningCommand command;
    const char* what;
    std::string line;
};

// gtest finds this by argument type and prints the case's name in place of its raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class EngineLogLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(EngineLogLines, NameTheOriginAndTheCode) {
    EXPECT_EQ(CommandLogLine(GetParam().command, GetParam().what), GetParam().line);
}

// Display and Raw share code 0x40 to show that the origin alone decides between the table's name
// and the hex value. The last field of the command adds "(quiet)"; the number before it never
// appears in the line.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineLogLines,
    ::testing::Values(LineCase{"Display",
                               {3, CommandOrigin::Display, 0x40, 65, false},
                               "started",
                               "command 3, display: " + CommandName(0x40) + " started"},
                      LineCase{"QuietDisplay",
                               {4, CommandOrigin::Display, 0x87, 60, true},
                               "ended",
                               "command 4, display (quiet): " + CommandName(0x87) + " ended"},
                      LineCase{"Converter",
                               {5, CommandOrigin::Converter, 0x42, 81, false},
                               "abandoned",
                               "command 5, converter: 0x42 abandoned"},
                      LineCase{"Raw",
                               {6, CommandOrigin::Raw, 0x40, 0, false},
                               "started",
                               "command 6, raw: 0x40 started"},
                      LineCase{"SlideLayout",
                               {7, CommandOrigin::SlideLayout, 0xDD, 76, false},
                               "ended",
                               "command 7, slide layout: 0xDD ended"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
