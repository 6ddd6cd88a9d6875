// The marks of units that missed a command: the hover tip's words, what
// replaces or clears a mark, and where the mark sits in a cell.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "engine/DisplayCommands.h"
#include "engine/SilentUnits.h"

using namespace novu;

namespace {

// 0x99 stands for a code without a name: the tip falls back to "command 0x99" and leaves out the
// brackets. Hours, minutes and seconds are padded to two digits, so {9, 0, 5} reads 09:00:05, and
// an all-zero time is shown as midnight, not taken as a missing time.
TEST(SilentUnits, TipNamesTheCommandAndTheTime) {
    EXPECT_EQ(SilentTip(2, SilentMark{0x40, {14, 3, 22}}),
              "Unit 2 did not answer power on (0x40) at 14:03:22");
    EXPECT_EQ(SilentTip(12, SilentMark{0xDE, {9, 0, 5}}),
              "Unit 12 did not answer input PC (0xDE) at 09:00:05");
    EXPECT_EQ(SilentTip(1, SilentMark{0x99, {0, 0, 0}}),
              "Unit 1 did not answer command 0x99 at 00:00:00");
}

// The name of every byte the engine can put on the wire, as the tip shows it.
const std::map<uint8_t, std::string> WireNames = {
    {0x40, "power on"},
    {0x41, "power off"},
    {0x42, "information"},
    {0x4A, "automatic tracking"},
    {0x4B, "read tracking"},
    {0x4C, "tracking frequency"},
    {0x4D, "tracking phase"},
    {0x4E, "tracking line start"},
    {0x4F, "tracking pixel start"},
    {0x50, "layout"},
    {0x57, "test pattern red"},
    {0x58, "test pattern green"},
    {0x59, "test pattern blue"},
    {0x5A, "test pattern white"},
    {0x5B, "test pattern screen"},
    {0x62, "auto power on"},
    {0x63, "auto power off"},
    {0x64, "over-temperature down on"},
    {0x65, "over-temperature down off"},
    {0x6A, "BIC command"},
    {0x73, "global offset off"},
    {0x74, "global offset on"},
    {0x75, "read IP S/N"},
    {0x76, "write IP S/N"},
    {0x7B, "reset elapsed time"},
    {0x80, "auto calibration"},
    {0x81, "firmware default"},
    {0x82, "save factory data"},
    {0x83, "load factory data"},
    {0x86, "load user data"},
    {0x87, "status request"},
    {0x88, "picture data request"},
    {0x89, "gamma"},
    {0x8A, "brightness"},
    {0x8B, "contrast"},
    {0x8C, "sharpness"},
    {0xAC, "white balance gain"},
    {0xAD, "white balance gain"},
    {0xAE, "white balance gain"},
    {0xB0, "white balance offset"},
    {0xB1, "white balance offset"},
    {0xB2, "white balance offset"},
    {0xB3, "colour temperature normal"},
    {0xB4, "colour temperature studio"},
    {0xB5, "RGB gain"},
    {0xB6, "RGB gain"},
    {0xB7, "RGB gain"},
    {0xB8, "RGB offset"},
    {0xB9, "RGB offset"},
    {0xBA, "RGB offset"},
    {0xBE, "video brightness"},
    {0xBF, "video contrast"},
    {0xC0, "video colour"},
    {0xD8, "fan mode"},
    {0xDC, "dimming"},
    {0xDD, "input DVI"},
    {0xDE, "input PC"},
    {0xE2, "input VIDEO"},
    {0xE4, "DTV overscan on"},
    {0xE5, "DTV overscan off"},
    {0xE8, "fan check"},
};

// WireNames is the expectation for all 256 byte values, so the test fails both when a listed name
// is missing or changed and when CommandName gains a name that the map lacks. A new name must be
// added in both places.
TEST(SilentUnits, EveryWireCodeHasItsNameAndNoOtherHasOne) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int code = 0; code < 256; ++code) {
        const auto it = WireNames.find(uint8_t(code));
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", code);
        const std::string expected =
            it == WireNames.end() ? std::string("command ") + hex : it->second + " (" + hex + ")";
        EXPECT_EQ(CommandName(uint8_t(code)), expected);
    }
}

TEST(SilentUnits, EveryCommandTheTableSendsIsNamed) {
    // A new row without a name would leave its silent units marked with a
    // bare code. The input and frame-list rows send the codes of other rows.
    for (const DisplayCommand& row : DisplayCommandTable()) {
        // A row of these shapes is passed over before its wireCode is looked at. The input codes
        // get their check from InputCommandTable in the second loop.
        if (row.shape == FrameShape::Input || row.shape == FrameShape::List) {
            continue;
        }
        EXPECT_TRUE(WireNames.contains(row.wireCode)) << CommandName(row.wireCode);
    }
    for (const InputCommandRow& row : InputCommandTable) {
        EXPECT_TRUE(WireNames.contains(row.wireCode)) << CommandName(row.wireCode);
    }
}

// Marks are kept by unit number: the second miss of unit 2 replaces its first, so three calls to
// Mark leave a count of 2. Clearing a unit takes away that unit's mark alone, and clearing one
// that has none changes nothing.
TEST(SilentUnits, LatestMissIsToldAndAnAnswerClears) {
    SilentUnits marks;
    marks.Mark(2, 0x40, {10, 0, 0});
    marks.Mark(5, 0x40, {10, 0, 1});
    marks.Mark(2, 0x42, {10, 5, 0});
    // An assertion that ends the test, since the next lines read through the pointer and Find
    // gives null for a unit without a mark.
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

// No marks give an empty text rather than "0 units", and one mark takes the singular.
TEST(SilentUnits, SummaryCountsTheMarks) {
    EXPECT_EQ(SilentSummary(0), "");
    EXPECT_EQ(SilentSummary(1), "1 unit did not answer");
    EXPECT_EQ(SilentSummary(3), "3 units did not answer");
}

// The cell is given by its edges in the order left, top, right, bottom, the same order as the
// badge. An empty badge means that the cell has no room for a mark.
struct BadgeCase {
    const char* name;
    DisplayRecord cell;
    Rect badge;
};

void PrintTo(const BadgeCase& c, std::ostream* os) {
    *os << c.name;
}

class SilentBadgeCases : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(SilentBadgeCases, SitsTopRightInsideTheCell) {
    const BadgeCase& c = GetParam();
    const Rect r = SilentBadge(c.cell);
    EXPECT_EQ(r, c.badge);
    // An empty badge is left out of the containment checks: its zero edges lie outside a cell that
    // starts at 5, 5, so the correct answer would fail them.
    if (r.right > r.left) {
        EXPECT_GE(r.left, c.cell.CellLeft);
        EXPECT_LE(r.right, c.cell.CellRight);
        EXPECT_GE(r.top, c.cell.CellTop);
        EXPECT_LE(r.bottom, c.cell.CellBottom);
    }
}

// The large cell gets a 16 pixel square 4 pixels in from its top and right edges: 160 - 4 = 156
// and 20 + 4 = 24. The 30 x 21 cell keeps that inset with a 7 pixel square. In the 3 x 3 cell the
// mark shrinks to one pixel and sits flush in the corner, as an inset of 4 would push it out of
// the cell.
INSTANTIATE_TEST_SUITE_P(
    Grid, SilentBadgeCases,
    ::testing::Values(BadgeCase{"LargeCellCapsTheSize", {10, 20, 160, 120}, {140, 24, 156, 40}},
                      BadgeCase{"CellOfAFullWall", {1, 1, 31, 22}, {20, 5, 27, 12}},
                      BadgeCase{"TinyCell", {0, 0, 3, 3}, {2, 0, 3, 1}},
                      BadgeCase{"CellWithoutSize", {5, 5, 5, 9}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Answers and misses go into the same store, and the tip tells whichever of the two came last for
// the unit. Unit 1 has neither, which gives "no answer yet".
TEST(UnitTips, IdInputAndWhatTheUnitLastDid) {
    SilentUnits units;
    units.Answered(3, {8, 5, 9});
    units.Mark(4, 0x40, {14, 3, 22});
    units.Answered(5, {8, 0, 0});
    units.Mark(5, 0xDD, {9, 1, 2}); // silent after an earlier answer: the silence tells
    units.Mark(6, 0x42, {7, 0, 0});
    units.Answered(6, {7, 0, 1}); // and an answer after a miss clears it
    const std::pair<int, const char*> tips[] = {
        {1, "Unit 1, input DVI, no answer yet"},
        {3, "Unit 3, input PC, answered at 08:05:09"},
        {4, "Unit 4, input VIDEO, did not answer power on (0x40) at 14:03:22"},
        {5, "Unit 5, input DVI, did not answer input DVI (0xDD) at 09:01:02"},
        {6, "Unit 6, input DVI, answered at 07:00:01"},
    };
    // Indexed by unit number, so slot 0 is a filler. State 0 reads as DVI, 1 as PC and 2 as VIDEO:
    // unit 3 takes states[3] = 1 and its tip says input PC. A unit added to the tips needs its
    // entry here as well.
    const uint8_t states[] = {0, 0, 0, 1, 2, 0, 0};
    for (const auto& [unit, tip] : tips) {
        EXPECT_EQ(UnitTip(unit, states[unit], units), tip);
    }
    EXPECT_EQ(UnitTip(7, 0xFF, units), "Unit 7, no answer yet"); // a cell with no input yet
}

// The ID and the silence mark share a cell, so their areas are checked against each other in the
// smallest cell that still has to show both.
TEST(UnitTips, IdSitsBottomLeftClearOfTheMark) {
    // A cell of a full 15 x 15 wall: 30 x 21 pixels.
    const DisplayRecord full{1, 1, 31, 22};
    // The area lies 3 pixels inside the left, right and bottom edges: 1 + 3 = 4, 31 - 3 = 28 and
    // 22 - 3 = 19. It is 7 pixels high, so its top is 12, exactly where the mark ends; one more
    // pixel of height would make them overlap.
    const Rect id = UnitIdArea(full);
    EXPECT_EQ(id, (Rect{4, 12, 28, 19}));
    EXPECT_GE(id.bottom - id.top, 7);
    EXPECT_LE(id.bottom, full.CellBottom - 2);
    EXPECT_GE(id.top, SilentBadge(full).bottom); // below the silence mark
    // The same inset of 3 in a larger cell, where the height grows to 12: 117 - 105.
    EXPECT_EQ(UnitIdArea(DisplayRecord{10, 20, 160, 120}), (Rect{13, 105, 157, 117}));
    EXPECT_EQ(UnitIdArea(DisplayRecord{0, 0, 10, 10}), Rect{}); // too small to read
}

} // namespace
