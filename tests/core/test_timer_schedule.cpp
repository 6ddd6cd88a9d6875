// When a window timer's next expiry falls: counted from the due time of the
// expiry that re-arms it, so that a sequence's spacing does not drift.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "engine/TimerSchedule.h"

using namespace novu;

namespace {

constexpr int64_t Ms = 1000000;

struct ScheduleCase {
    const char* name;
    int64_t now;
    int ms;
    std::optional<ExpiryInProgress> own;
    int64_t due;
    int delayMs;
};

void PrintTo(const ScheduleCase& c, std::ostream* os) {
    *os << c.name;
}

class Schedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(Schedule, DueTimeAndDelay) {
    const auto& c = GetParam();
    const TimerArm arm = ScheduleTimer(c.now, c.ms, c.own);
    EXPECT_EQ(arm.dueNs, c.due);
    EXPECT_EQ(arm.delayMs, c.delayMs);
}

INSTANTIATE_TEST_SUITE_P(
    TimerSchedule, Schedule,
    ::testing::Values(ScheduleCase{"fresh_arm_counts_from_now", 1000 * Ms + 300000, 50,
                                   std::nullopt, 1050 * Ms + 300000, 50},
                      // Due at 1000, woken 1.3 ms late, the tick took 0.2 ms: the next one is
                      // still due at 1050, 48.5 ms away, armed with 48 and made up on expiry.
                      ScheduleCase{"rearm_counts_from_the_due_time", 1001 * Ms + 500000, 50,
                                   ExpiryInProgress{1000 * Ms, 0}, 1050 * Ms, 48},
                      // The 20 ms pause after a serial write belongs to the period.
                      ScheduleCase{"pause_moves_it_on", 1020 * Ms + 400000, 50,
                                   ExpiryInProgress{1000 * Ms, 20 * Ms}, 1070 * Ms, 49},
                      // A wake-up so late that the due time has passed: now, never earlier.
                      ScheduleCase{"missed_due_time_is_now", 1080 * Ms, 50,
                                   ExpiryInProgress{1000 * Ms, 0}, 1080 * Ms, 0},
                      ScheduleCase{"zero_period", 1000 * Ms, 0, std::nullopt, 1000 * Ms, 0},
                      ScheduleCase{"negative_period_is_zero", 1000 * Ms, -5, std::nullopt,
                                   1000 * Ms, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimerSchedule, RemainingBeforeDueMakesUpTheRoundedOffFraction) {
    EXPECT_EQ(RemainingBeforeDue(1049 * Ms + 600000, 1050 * Ms), 400000);
    EXPECT_EQ(RemainingBeforeDue(1049 * Ms, 1050 * Ms), Ms);
    EXPECT_EQ(RemainingBeforeDue(1050 * Ms, 1050 * Ms), 0);
    EXPECT_EQ(RemainingBeforeDue(1050 * Ms + 1, 1050 * Ms), 0); // late: nothing to wait
    EXPECT_EQ(RemainingBeforeDue(1040 * Ms, 1050 * Ms), 0);     // far too early: not slept away
}

TEST(TimerSchedule, SpacingDoesNotDriftWhateverTheLateness) {
    // A tick that always wakes 1.3 ms late and works 0.4 ms: re-armed from
    // its own due time, the hundredth expiry is still due at 100 x 50 ms.
    int64_t due = 0;
    for (int k = 0; k < 100; ++k) {
        const int64_t ranAt = due + 1300000;
        const TimerArm arm = ScheduleTimer(ranAt + 400000, 50, ExpiryInProgress{due, 0});
        EXPECT_EQ(arm.delayMs, 48);
        due = arm.dueNs;
    }
    EXPECT_EQ(due, 100 * 50 * Ms);
}
} // namespace
