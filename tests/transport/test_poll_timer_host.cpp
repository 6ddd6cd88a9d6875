// The engine timers of the programs without a UI keep the console's rhythm:
// a timer re-armed from inside its own expiry counts from when that expiry
// was due, not from when the loop got round to it. The loop runs on a clock
// the test moves, so lateness is exact and nothing waits for wall time.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <ostream>

#include "engine/ProtocolEngine.h"
#include "platform/posix/PollLoop.h"
#include "platform/posix/PollTimerHost.h"

namespace novu {
namespace {

using Clock = PollLoop::Clock;
using std::chrono::milliseconds;

struct ReArmCase {
    const char* name;
    int armMs;     // what the first timer is armed with
    int lateMs;    // how late the loop runs the first expiry
    int pauseMs;   // what the tick pauses on purpose (the 20 ms after a serial write)
    int reArmId;   // the timer the tick arms for another 100 ms
    int nextDueMs; // when that timer is due, from the first arm
};

std::ostream& operator<<(std::ostream& out, const ReArmCase& c) {
    return out << c.name;
}

class PollTimerReArm : public testing::TestWithParam<ReArmCase> {};

TEST_P(PollTimerReArm, CountsFromTheDueTimeOfItsOwnExpiry) {
    const ReArmCase& c = GetParam();
    const Clock::time_point start{std::chrono::hours(1)};
    Clock::time_point now = start;
    PollLoop loop([&] { return now; });
    PollTimerHost timers(loop);
    std::map<int, int> fired;
    timers.SetHandler([&](int id) {
        if (++fired[id] == 1 && id == TimerId::Request) {
            timers.Pause(c.pauseMs);
            timers.SetTimer(c.reArmId, 100);
        }
    });

    timers.SetTimer(TimerId::Request, c.armMs);
    now = start + milliseconds(c.armMs + c.lateMs);
    loop.RunOnce(0);
    ASSERT_EQ(fired[TimerId::Request], 1);
    ASSERT_TRUE(timers.IsArmed(c.reArmId));

    const Clock::time_point due = start + milliseconds(c.nextDueMs);
    if (due > now) {
        now = due - std::chrono::nanoseconds(1);
        loop.RunOnce(0);
        EXPECT_TRUE(timers.IsArmed(c.reArmId)) << "expired before it was due";
    }
    now = std::max(now, due);
    loop.RunOnce(0);
    EXPECT_FALSE(timers.IsArmed(c.reArmId)) << "not expired when due";
    EXPECT_EQ(fired[c.reArmId], c.reArmId == TimerId::Request ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PollTimerReArm,
    testing::Values(ReArmCase{"OnTime", 100, 0, 0, TimerId::Request, 200},
                    ReArmCase{"WokenLate", 100, 30, 0, TimerId::Request, 200},
                    // The pause is part of the period; its overrun is not.
                    ReArmCase{"PausedInItsTick", 100, 30, 20, TimerId::Request, 220},
                    // Never in the past: a tick later than a whole period runs at once.
                    ReArmCase{"LaterThanAPeriod", 100, 150, 0, TimerId::Request, 250},
                    // Only a timer's own expiry lends its due time...
                    ReArmCase{"AnotherTimerCountsFromNow", 100, 30, 0, TimerId::EndOfCommand, 230},
                    // ...or the expiry of a tick armed to run at once (the one
                    // that takes an answer): the gap after it counts from then.
                    ReArmCase{"AtOnceTickLendsItsDueTime", 0, 30, 0, TimerId::EndOfCommand, 100},
                    ReArmCase{"AtOnceTickPaused", 0, 30, 20, TimerId::EndOfCommand, 120}),
    [](const testing::TestParamInfo<ReArmCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace novu
