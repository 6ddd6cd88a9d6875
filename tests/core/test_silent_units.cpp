// The marks of units that missed a command: the hover tip's words, what
// replaces or clears a mark, and where the mark sits in a cell.
#include <gtest/gtest.h>

#include "core/SilentUnits.h"

using namespace novu;

namespace {

TEST(SilentUnits, TipNamesTheCommandAndTheTime) {
    EXPECT_EQ(SilentTip(2, SilentMark{0x40, {14, 3, 22}}),
              "Unit 2 did not answer power on (0x40) at 14:03:22");
    EXPECT_EQ(SilentTip(12, SilentMark{0xDE, {9, 0, 5}}),
              "Unit 12 did not answer input PC (0xDE) at 09:00:05");
    EXPECT_EQ(SilentTip(1, SilentMark{0x99, {0, 0, 0}}),
              "Unit 1 did not answer command 0x99 at 00:00:00");
}

TEST(SilentUnits, LatestMissIsToldAndAnAnswerClears) {
    SilentUnits marks;
    marks.Mark(2, 0x40, {10, 0, 0});
    marks.Mark(5, 0x40, {10, 0, 1});
    marks.Mark(2, 0x42, {10, 5, 0});
    ASSERT_NE(marks.Find(2), nullptr);
    EXPECT_EQ(marks.Find(2)->command, 0x42);
    EXPECT_EQ(marks.Find(2)->when.minute, 5);
    EXPECT_EQ(marks.Count(), 2u);
    marks.Clear(2);
    marks.Clear(7); // never marked
    EXPECT_EQ(marks.Find(2), nullptr);
    ASSERT_NE(marks.Find(5), nullptr);
    marks.ClearAll();
    EXPECT_EQ(marks.Count(), 0u);
}

TEST(SilentUnits, SummaryCountsTheMarks) {
    EXPECT_EQ(SilentSummary(0), "");
    EXPECT_EQ(SilentSummary(1), "1 unit did not answer");
    EXPECT_EQ(SilentSummary(3), "3 units did not answer");
}

struct BadgeCase {
    const char* name;
    DisplayRecord cell;
    Rect badge;
};

class SilentBadgeCases : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(SilentBadgeCases, SitsTopRightInsideTheCell) {
    const BadgeCase& c = GetParam();
    const Rect r = SilentBadge(c.cell);
    EXPECT_EQ(r, c.badge);
    if (r.right > r.left) {
        EXPECT_GE(r.left, c.cell.CellLeft);
        EXPECT_LE(r.right, c.cell.CellRight);
        EXPECT_GE(r.top, c.cell.CellTop);
        EXPECT_LE(r.bottom, c.cell.CellBottom);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Grid, SilentBadgeCases,
    ::testing::Values(BadgeCase{"LargeCellCapsTheSize", {10, 20, 160, 120}, {140, 24, 156, 40}},
                      BadgeCase{"CellOfAFullWall", {1, 1, 31, 22}, {20, 5, 27, 12}},
                      BadgeCase{"TinyCell", {0, 0, 3, 3}, {2, 0, 3, 1}},
                      BadgeCase{"CellWithoutSize", {5, 5, 5, 9}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
