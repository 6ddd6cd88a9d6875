// The engine's diagnostic log: each command's start, each unit's outcome and
// the end, in the order they happen; nothing built for a topic that is off.
#include <gtest/gtest.h>

#include "VirtualHost.h"
#include "core/Log.h"
#include "core/SilentUnits.h"

using namespace novu;
using namespace novu::test;

namespace {

class RecordingLog : public ILog {
  public:
    explicit RecordingLog(bool engineOn) : m_engineOn(engineOn) {}
    bool Enabled(LogTopic topic) const override { return topic == LogTopic::Engine && m_engineOn; }
    void Write(LogTopic topic, const std::string& line) override {
        EXPECT_TRUE(Enabled(topic)) << "written while off: " << line;
        lines.push_back(line);
    }
    std::vector<std::string> lines;

  private:
    bool m_engineOn;
};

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
    EXPECT_EQ(b.ui.silentUnits.size(), 1u); // the command did run
}

} // namespace
