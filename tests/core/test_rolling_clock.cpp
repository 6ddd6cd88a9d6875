// The rolling clock: which digits roll at the minute, with their carries,
// and the wipe that climbs from the bottom edge during second 59.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/model/RollingClock.h"

namespace novu {
namespace {

struct WipeCase {
    const char* name;
    TimeOfDay time;
    std::vector<DigitWipe> wipes;
};

void PrintTo(const WipeCase& c, std::ostream* os) {
    *os << c.name;
}

class WipesAtTest : public testing::TestWithParam<WipeCase> {};

TEST_P(WipesAtTest, RollsTheChangingDigits) {
    EXPECT_EQ(WipesAt(GetParam().time), GetParam().wipes);
}

INSTANTIATE_TEST_SUITE_P(
    RollingClock, WipesAtTest,
    testing::Values(
        WipeCase{"NineToTen",
                 {9, 59, 59},
                 {{ColumnHourTens, 0, 1},
                  {ColumnHourUnits, 9, 0},
                  {ColumnMinuteTens, 5, 0},
                  {ColumnMinuteUnits, 9, 0}}},
        WipeCase{"Midnight",
                 {23, 59, 59},
                 {{ColumnHourTens, 2, 0},
                  {ColumnHourUnits, 3, 0},
                  {ColumnMinuteTens, 5, 0},
                  {ColumnMinuteUnits, 9, 0}}},
        WipeCase{"HourUnitsOnly",
                 {12, 59, 59},
                 {{ColumnHourUnits, 2, 3}, {ColumnMinuteTens, 5, 0}, {ColumnMinuteUnits, 9, 0}}},
        WipeCase{"MinuteTens", {10, 9, 59}, {{ColumnMinuteTens, 0, 1}, {ColumnMinuteUnits, 9, 0}}},
        WipeCase{"MinuteUnitsOnly", {12, 34, 59}, {{ColumnMinuteUnits, 4, 5}}},
        WipeCase{"SecondBefore", {12, 34, 58}, {}}, WipeCase{"NewMinute", {12, 35, 0}, {}}),
    [](const testing::TestParamInfo<WipeCase>& info) { return std::string(info.param.name); });

TEST(RollingClock, ColumnsAreAFifthOfTheWidth) {
    EXPECT_EQ(ClockColumn(ColumnHourTens, 104), (ColumnSpan{0, 20}));
    EXPECT_EQ(ClockColumn(ColumnColon, 104), (ColumnSpan{40, 20}));
    EXPECT_EQ(ClockColumn(ColumnMinuteUnits, 104), (ColumnSpan{80, 20}));
}

// A virtual clock for the clock's two timers.
class FakeTimers : public ITimerHost {
  public:
    void SetTimer(int id, int ms) override { armed[id] = ms; }
    void KillTimer(int id) override { armed.erase(id); }
    bool IsArmed(int id) const override { return armed.count(id) == 1; }
    void Pause(int) override {}
    void SetHandler(std::function<void(int)>) override {}
    std::map<int, int> armed;
};

class FixedClock : public IClock {
  public:
    TimeOfDay Now() override { return now; }
    TimeOfDay now;
};

struct ClockFixture : testing::Test {
    FixedClock clock;
    FakeTimers timers;
    RollingClock face{clock, timers};

    ColumnPaint Column(int column) const {
        for (const ColumnPaint& p : face.PaintPlan()) {
            if (p.column == column) {
                return p;
            }
        }
        ADD_FAILURE() << "no column " << column;
        return {};
    }
};

TEST_F(ClockFixture, StartArmsTheSecondTimerAndShowsTheTime) {
    clock.now = {7, 42, 10};
    face.Start(100, 30);
    // The wipe timer runs only in the second that has something to wipe.
    EXPECT_EQ(timers.armed, (std::map<int, int>{{ClockSecondTimer, 1000}}));
    std::string shown;
    for (int c = 0; c < ClockColumnCount; ++c) {
        const ColumnPaint p = Column(c);
        EXPECT_EQ(p.upper, p.lower);
        EXPECT_EQ(p.boundary, 30);
        EXPECT_EQ(p.span, ClockColumn(c, 100));
        shown += p.upper;
    }
    EXPECT_EQ(shown, "07:42");
}

// The new digit rises from the bottom one pixel per tick, the old one stays
// above the line; when the line reaches the top the wipe stops and the new
// digit stays whole.
TEST_F(ClockFixture, WipeClimbsAndStopsAtTheTop) {
    clock.now = {9, 59, 59};
    face.Start(100, 4);
    ASSERT_TRUE(face.OnTimer(ClockWipeTimer));
    EXPECT_EQ(Column(ColumnHourUnits), (ColumnPaint{ColumnHourUnits, {20, 20}, '9', '0', 3}));
    EXPECT_EQ(Column(ColumnHourTens).lower, '1');
    EXPECT_EQ(Column(ColumnColon).boundary, 4);
    EXPECT_EQ(timers.armed.count(ClockWipeTimer), 1u);
    face.OnTimer(ClockWipeTimer);
    face.OnTimer(ClockWipeTimer);
    EXPECT_EQ(Column(ColumnMinuteUnits).boundary, 1);
    face.OnTimer(ClockWipeTimer);
    EXPECT_EQ(face.WipeOffset(), 0);
    EXPECT_EQ(timers.armed.count(ClockWipeTimer), 0u);
    EXPECT_EQ(Column(ColumnMinuteUnits).boundary, 0);
    EXPECT_EQ(Column(ColumnMinuteUnits).lower, '0');

    // The next second's reading shows the new minute whole; the wipe timer
    // waits for the next second 59.
    clock.now = {10, 0, 0};
    EXPECT_TRUE(face.OnTimer(ClockSecondTimer));
    EXPECT_EQ(Column(ColumnHourTens), (ColumnPaint{ColumnHourTens, {0, 20}, '1', '1', 4}));
    EXPECT_EQ(timers.armed, (std::map<int, int>{{ClockSecondTimer, 1000}}));
    clock.now = {10, 0, 59};
    EXPECT_TRUE(face.OnTimer(ClockSecondTimer));
    EXPECT_EQ(timers.armed, (std::map<int, int>{{ClockSecondTimer, 1000}, {ClockWipeTimer, 5}}));
}

TEST_F(ClockFixture, NothingMovesBeforeSecond59) {
    clock.now = {12, 34, 58};
    face.Start(100, 30);
    EXPECT_FALSE(face.OnTimer(ClockWipeTimer));
    for (const ColumnPaint& p : face.PaintPlan()) {
        EXPECT_EQ(p.upper, p.lower);
    }
}

} // namespace
} // namespace novu
