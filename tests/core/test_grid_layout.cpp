// The screen configuration grid: cell geometry, hit-testing, drag groups and
// the frames they prepare, size controls, timer 1 and the drawing list.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/GridLayout.h"
#include "engine/MessageCatalog.h"
#include "engine/SessionState.h"

namespace novu {
namespace {

using Frame8 = std::array<uint8_t, 8>;

// The drawing area of the main window: 455 x 325 pixels.
constexpr Rect MainArea{6, 15, 461, 340};
// A small area whose 5 x 2 cells sit on round numbers: 19 x 19 cells, one
// pixel apart, no margins. Unit 1 is (0,0)-(19,19), unit 2 starts at x 20.
constexpr Rect RoundArea{0, 0, 100, 40};

// Gives each test a fresh state and helpers that work through the grid's own functions. Unit
// numbers start at 1 and are used directly as indices into Displays.
struct GridFixture : ::testing::Test {
    SessionState s;

    // Lays out a connected wall, which the mouse handling needs. The ASSERT leaves only this
    // helper when the layout fails, so the calling test carries on after the recorded failure.
    void Wall(int x, int y, Rect area = RoundArea, int input = InputDvi1) {
        s.Connected = 1;
        s.GridRect = area;
        ASSERT_TRUE(GridReset(s, x, y, input));
    }
    // Needs a laid-out wall, since it reads the unit's cell. On RoundArea unit 1 spans 0 to 19, so
    // its centre is at 9, well away from the one-pixel gaps.
    int CentreX(int id) const {
        return (s.Displays[std::size_t(id)].CellLeft + s.Displays[std::size_t(id)].CellRight) / 2;
    }
    int CentreY(int id) const {
        return (s.Displays[std::size_t(id)].CellTop + s.Displays[std::size_t(id)].CellBottom) / 2;
    }
    // Runs a whole drag from the centre of one unit to the centre of another. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    DragReleaseResult Drag(int fromId, int toId, int input = InputDvi1) {
        DragCoords drag;
        EXPECT_TRUE(DragPress(s, drag, CentreX(fromId), CentreY(fromId)));
        EXPECT_TRUE(DragMove(s, drag, CentreX(toId), CentreY(toId), true));
        return DragRelease(s, drag, CentreX(toId), CentreY(toId), input);
    }
    // The list ends at the first 0, which is free to be the end mark because no unit has that
    // number.
    std::vector<int> GroupList() const {
        std::vector<int> ids;
        for (uint8_t id : s.GroupIdList) {
            if (id == 0) {
                break;
            }
            ids.push_back(id);
        }
        return ids;
    }
};

// ---------------------------------------------------------------- geometry

struct CellCase {
    const char* name;
    Rect area;
    int x, y, id;
    Rect cell;
};

void PrintTo(const CellCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds the parameter to a class that already has a fixture as its base, so the
// cases can use the Wall and Drag helpers.
class GridGeometry : public GridFixture, public ::testing::WithParamInterface<CellCase> {};

// For ten columns in MainArea, 455 - 10 + 1 = 446 gives cells 44 wide. Cells and gaps take 449
// pixels, and the 6 left over make margins of 3, so the first column starts at 6 + 3 = 9 and the
// tenth at 9 + 9 * 45 = 414.
TEST_P(GridGeometry, CellRectangle) {
    const CellCase& c = GetParam();
    Wall(c.x, c.y, c.area);
    const DisplayRecord& d = s.Displays[std::size_t(c.id)];
    EXPECT_EQ(d.CellLeft, c.cell.left);
    EXPECT_EQ(d.CellTop, c.cell.top);
    EXPECT_EQ(d.CellRight, c.cell.right);
    EXPECT_EQ(d.CellBottom, c.cell.bottom);
}

// Worked by hand from the cell formula: W - x + 1 shared out, one-pixel
// gaps, the remainder split into the two margins.
INSTANTIATE_TEST_SUITE_P(
    Layouts, GridGeometry,
    ::testing::Values(
        CellCase{"OneByOneFillsArea", MainArea, 1, 1, 1, {6, 15, 461, 340}},
        CellCase{"TenColumnsLastOfRowOne", MainArea, 10, 2, 10, {414, 15, 458, 177}},
        CellCase{"TenColumnsRowTwoStartsAt11", MainArea, 10, 2, 11, {9, 178, 53, 340}},
        CellCase{"FifteenByFifteenLastUnit", MainArea, 15, 15, 225, {429, 314, 458, 334}},
        CellCase{"RoundAreaUnit8", RoundArea, 5, 2, 8, {40, 20, 59, 39}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridFixture, LayoutGivesEveryUnitItsOwnSingleFrame) {
    s.GridRect = RoundArea;
    ASSERT_TRUE(LayoutGrid(s, 5, 2, InputDvi2));
    EXPECT_EQ(s.Xnum, 5);
    EXPECT_EQ(s.Ynum, 2);
    EXPECT_EQ(s.Displays[7].State, InputDvi2);
    // Byte 1 follows the input (0xDD, 0xDE or 0xE2 for the three used here), byte 3 is the unit,
    // byte 5 holds the group's columns and rows in its two halves, and byte 6 is the unit's place
    // in the group. A unit on its own is a 1 x 1 group, place 1.
    EXPECT_EQ(s.Displays[7].LayoutFrame, (Frame8{0x02, 0xDE, 0x04, 0x07, 0x01, 0x11, 0x01, 0x03}));
    EXPECT_EQ(s.GroupFrame, (Frame8{0x02, 0xDE, 0x04, 0x00, 0x11, 0x00, 0x01, 0x03}));

    ASSERT_TRUE(LayoutGrid(s, 5, 2, InputVideo));
    EXPECT_EQ(s.Displays[10].LayoutFrame[1], 0xE2);
    ASSERT_TRUE(LayoutGrid(s, 5, 2, InputDvi1));
    EXPECT_EQ(s.Displays[10].LayoutFrame[1], 0xDD);
}

struct BadSize {
    const char* name;
    int x, y;
    // Set per case, so that 16 x 16 passes a raised limit of 20 a side; its 256 units must then be
    // refused because the table cannot hold them.
    uint8_t maxGridSize;
};

void PrintTo(const BadSize& c, std::ostream* os) {
    *os << c.name;
}

class GridRefusedSize : public GridFixture, public ::testing::WithParamInterface<BadSize> {};

// Unit IDs are indices into Displays: a size the table cannot hold, or a
// zero that would divide by zero, must leave the wall as it is. A grid reset
// (PLAY, a new design) refused that way keeps the units and groups too: the
// wall is sent what it already shows, never a blank table.
TEST_P(GridRefusedSize, LeavesWallUntouched) {
    using Step = bool (*)(SessionState&, int, int, int);
    // The three functions take the same arguments, so one body can hold them to the same rule. The
    // wall is laid out and grouped anew for each, so one step's damage cannot hide in the next.
    const std::pair<const char*, Step> steps[] = {
        {"LayoutGrid", &LayoutGrid}, {"GridReset", &GridReset}, {"PlayPrepare", &PlayPrepare}};
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        Wall(3, 2);
        ASSERT_TRUE(Drag(1, 2).created);
        // Taken after the group is made and before the limit changes, so the comparison covers the
        // layout as well as the group.
        const SessionState before = s;
        s.MaxGridSize = GetParam().maxGridSize;
        // The wall is on InputDvi1 and the refused call asks for InputVideo, so a partly done
        // layout would show up in State and in the frames.
        EXPECT_FALSE(step(s, GetParam().x, GetParam().y, InputVideo));
        EXPECT_EQ(s.Xnum, 3);
        EXPECT_EQ(s.Ynum, 2);
        // MDragCount is the next free group number and starts at 1, so 2 means that the one group
        // made above is still there.
        EXPECT_EQ(s.MDragCount, 2);
        EXPECT_EQ(s.LayoutRefresh, before.LayoutRefresh);
        EXPECT_EQ(s.GroupIds[1].last, before.GroupIds[1].last);
        EXPECT_EQ(s.GroupRects[1].right, before.GroupRects[1].right);
        // Goes through the whole table and not just the six units of the wall, so that writes
        // beyond it are noticed too.
        for (int id = 1; id <= DisplayCount; ++id) {
            const DisplayRecord& d = s.Displays[std::size_t(id)];
            const DisplayRecord& was = before.Displays[std::size_t(id)];
            ASSERT_EQ(d.LayoutFrame, was.LayoutFrame) << id;
            ASSERT_EQ(d.State, was.State) << id;
            ASSERT_EQ(d.CellRight, was.CellRight) << id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GridRefusedSize,
                         ::testing::Values(BadSize{"ZeroColumns", 0, 2, 15},
                                           BadSize{"ZeroRows", 2, 0, 15},
                                           BadSize{"Negative", -3, 2, 15},
                                           BadSize{"SixteenColumns", 16, 1, 15},
                                           BadSize{"PastTableWithRaisedLimit", 16, 16, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridFixture, FifteenByFifteenWholeWallGroupFitsTheTables) {
    Wall(15, 15, MainArea);
    ASSERT_TRUE(
        CreateGroup(s, Rect{CentreX(1), CentreY(1), CentreX(225), CentreY(225)}, InputDvi1));
    const std::vector<int> ids = GroupList();
    ASSERT_EQ(ids.size(), 225u);
    EXPECT_EQ(ids.back(), 225);
    // The end mark needs a place after the 225 units, so the list must have at least 226 entries.
    EXPECT_EQ(s.GroupIdList[225], 0);
    // 0xFF is 15 columns and 15 rows, the largest size that fits the two halves of the byte; the
    // last unit's place, 225, still fits a byte as well.
    EXPECT_EQ(s.Displays[225].LayoutFrame[5], 0xFF);
    EXPECT_EQ(s.Displays[225].LayoutFrame[6], 225);
}

TEST_F(GridFixture, ResetForgetsGroupsAndOldUnits) {
    Wall(5, 2);
    ASSERT_TRUE(Drag(2, 8).created);
    ASSERT_TRUE(GridReset(s, 2, 1, InputDvi1));
    // Numbering starts again at 1 and the old group's entries are zeroed. Unit 2 was part of a 2 x
    // 2 group and must go back to 0x11, a group of its own.
    EXPECT_EQ(s.MDragCount, 1);
    EXPECT_EQ(s.GroupIds[1].first, 0);
    EXPECT_EQ(s.GroupRects[1].right, 0);
    EXPECT_EQ(s.Displays[8].CellRight, 0); // beyond the new 2 x 1 wall
    EXPECT_EQ(s.Displays[2].LayoutFrame[5], 0x11);
}

// ---------------------------------------------------------------- selection

struct ClickCase {
    const char* name;
    int x, y;
    int expectedId; // 0: the current unit stays
};

void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << c.name;
}

class GridRightClick : public GridFixture, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(GridRightClick, SelectsOrKeeps) {
    Wall(5, 2);
    // Unit 9 is not the target of any case, so a kept selection cannot be mistaken for a new one.
    // A click that misses the cells is still handled; it just selects nothing.
    s.CurrentPDPID = 9;
    const SelectResult r = SelectUnitAt(s, GetParam().x, GetParam().y);
    EXPECT_TRUE(r.handled);
    const int expected = GetParam().expectedId == 0 ? 9 : GetParam().expectedId;
    EXPECT_EQ(r.selected, GetParam().expectedId != 0);
    EXPECT_EQ(s.CurrentPDPID, expected);
}

// A cell includes its left and top edge but not its right and bottom one: unit 1 ends at 19, so 18
// is inside and 19 is already the gap before unit 2 at 20. In the same way y 39, the bottom of row
// two, lies below the cells.
INSTANTIATE_TEST_SUITE_P(Points, GridRightClick,
                         ::testing::Values(ClickCase{"InsideUnit4", 70, 10, 4},
                                           ClickCase{"TopLeftEdgeOfUnit2", 20, 0, 2},
                                           ClickCase{"LastPixelOfUnit1", 18, 18, 1},
                                           ClickCase{"GapBetween1And2", 19, 10, 0},
                                           ClickCase{"GapBetweenRows", 10, 19, 0},
                                           ClickCase{"BelowTheCells", 10, 39, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridFixture, RightClickRefreshesOpenDialogs) {
    Wall(5, 2);
    struct Case {
        int sheet, picture, tracking;
        uint8_t chain;
    };
    // The chain number tells which dialogs are open: 1 for none, 2 to 4 for one, 5 to 7 for two,
    // and 9 for all three. With none open there is nothing to refresh, so the cascade is not
    // armed.
    for (const Case c : {Case{0, 0, 0, 1}, Case{1, 0, 0, 2}, Case{0, 1, 0, 3}, Case{0, 0, 1, 4},
                         Case{1, 1, 0, 5}, Case{1, 0, 1, 6}, Case{0, 1, 1, 7}, Case{1, 1, 1, 9}}) {
        s.SheetOpen = c.sheet;
        s.PictureOpen = c.picture;
        s.TrackingOpen = c.tracking;
        const SelectResult r = SelectUnitAt(s, 19, 10); // a gap counts too
        EXPECT_EQ(s.RefreshChain, c.chain);
        EXPECT_EQ(r.armCascade, c.chain != 1);
        // PLAY prepares the same refresh of the open dialogs, after its input
        // and layout sequences (the layout refresh).
        s.RefreshChain = 0;
        // Both fields are cleared so that the values checked next come from PlayPrepare and not
        // from the click.
        s.LayoutRefresh = 0;
        ASSERT_TRUE(PlayPrepare(s, 5, 2, InputDvi1));
        EXPECT_EQ(s.RefreshChain, c.chain);
        EXPECT_EQ(s.LayoutRefresh, 1);
    }
}

TEST_F(GridFixture, RightClickIgnoredWhileDisconnectedOrPlaying) {
    Wall(5, 2);
    for (int connected : {0, 1}) {
        s.Connected = connected;
        s.SlideShowRunning = connected; // the connected case plays a show
        s.CurrentPDPID = 1;
        // The point lies in unit 4, so a click that got through would change the current unit.
        const SelectResult r = SelectUnitAt(s, 70, 10);
        EXPECT_FALSE(r.handled);
        EXPECT_EQ(s.CurrentPDPID, 1);
    }
}

// ---------------------------------------------------------------- drag groups

TEST_F(GridFixture, DragFromUnit2ToUnit8FormsSquareGroup) {
    Wall(5, 2);
    // The new group therefore takes entry 3 in the group tables and moves the count on to 4.
    s.MDragCount = 3; // two groups exist already
    const DragReleaseResult r = Drag(2, 8, InputVideo);
    ASSERT_TRUE(r.ended);
    ASSERT_TRUE(r.created);
    // Units 2 and 8 are opposite corners: row one, column two and row two, column three. The group
    // is the block between them, not the run of numbers from 2 to 8.
    EXPECT_EQ(GroupList(), (std::vector<int>{2, 3, 7, 8}));
    const int ids[] = {2, 3, 7, 8};
    // Places in the group count row by row, so unit 7, the first of the second row, has place 3.
    for (int n = 1; n <= 4; ++n) {
        const int id = ids[n - 1];
        EXPECT_EQ(s.Displays[std::size_t(id)].LayoutFrame,
                  (Frame8{0x02, 0xE2, 0x04, uint8_t(id), 0x01, 0x22, uint8_t(n), 0x03}))
            << id;
        EXPECT_EQ(s.Displays[std::size_t(id)].State, InputVideo);
    }
    EXPECT_EQ(s.Displays[4].LayoutFrame[5], 0x11);
    EXPECT_EQ(s.Displays[4].State, InputDvi1);
    EXPECT_EQ(s.GroupIds[3].first, 2);
    EXPECT_EQ(s.GroupIds[3].last, 8);
    EXPECT_EQ(s.GroupIds[3].state, InputVideo);
    // The outline runs from the left and top of unit 2 to the right and bottom of unit 8, with the
    // gaps between the cells included.
    EXPECT_EQ(s.GroupRects[3].left, 20);
    EXPECT_EQ(s.GroupRects[3].top, 0);
    EXPECT_EQ(s.GroupRects[3].right, 59);
    EXPECT_EQ(s.GroupRects[3].bottom, 39);
    EXPECT_EQ(s.MDragCount, 4);
    EXPECT_EQ(s.LayoutRefresh, 1);
    EXPECT_EQ(s.GridDragging, 0);
}

TEST_F(GridFixture, DragUpwardsToTheLeftGivesTheSameGroup) {
    Wall(5, 2);
    ASSERT_TRUE(Drag(8, 2).created);
    EXPECT_EQ(GroupList(), (std::vector<int>{2, 3, 7, 8}));
    // The corners are put in order first, so the entry names the top left unit as first whichever
    // way the drag went.
    EXPECT_EQ(s.GroupIds[1].first, 2);
    EXPECT_EQ(s.GroupIds[1].last, 8);
}

TEST_F(GridFixture, GroupFrameOfTwoByTwoOnFourColumnWall) {
    Wall(4, 2, MainArea, InputDvi1);
    ASSERT_TRUE(Drag(2, 7, InputDvi1).created);
    // Byte 4 is the group's size, byte 5 its first unit and byte 6 the number of columns of the
    // wall, here 4.
    EXPECT_EQ(s.GroupFrame, (Frame8{0x02, 0xDD, 0x04, 0x00, 0x22, 0x02, 0x04, 0x03}));
}

TEST_F(GridFixture, ClickWithoutMovingMakesOneUnitGroup) {
    Wall(5, 2);
    DragCoords drag;
    ASSERT_TRUE(DragPress(s, drag, CentreX(9), CentreY(9)));
    // No move comes between press and release, so the release alone must be enough to end the drag
    // and form a group.
    const DragReleaseResult r = DragRelease(s, drag, CentreX(9), CentreY(9), InputDvi2);
    ASSERT_TRUE(r.created);
    EXPECT_EQ(GroupList(), (std::vector<int>{9}));
    EXPECT_EQ(s.Displays[9].LayoutFrame, (Frame8{0x02, 0xDE, 0x04, 0x09, 0x01, 0x11, 0x01, 0x03}));
    EXPECT_EQ(s.GroupFrame[5], 9);
    // The wall has 5 columns while the group has one unit, which shows that this byte counts the
    // wall's columns.
    EXPECT_EQ(s.GroupFrame[6], 5);
}

TEST_F(GridFixture, NewGroupReplacesThePreviousGroupIdList) {
    Wall(5, 2);
    ASSERT_TRUE(Drag(1, 10).created);
    ASSERT_TRUE(Drag(4, 4).created);
    // The first group left 1 to 10 in the list. The shorter one must write its end mark after 4,
    // or old units would still be read as part of it.
    EXPECT_EQ(GroupList(), (std::vector<int>{4}));
    EXPECT_EQ(s.MDragCount, 3);
}

struct NoGroupCase {
    const char* name;
    int pressX, pressY, releaseX, releaseY;
    int protocolBusy;
    int mDragCount;
};

void PrintTo(const NoGroupCase& c, std::ostream* os) {
    *os << c.name;
}

class GridDragWithoutGroup : public GridFixture,
                             public ::testing::WithParamInterface<NoGroupCase> {};

TEST_P(GridDragWithoutGroup, SendsNothingAndKeepsTables) {
    Wall(5, 2);
    const NoGroupCase& c = GetParam();
    s.MDragCount = uint8_t(c.mDragCount);
    s.GroupIdList[0] = 6; // left from an earlier group
    DragCoords drag;
    // The result is not checked, because some cases press where no drag can start.
    DragPress(s, drag, c.pressX, c.pressY);
    // Set after the press, so a command that starts while the button is held also keeps the group
    // from being made.
    s.ProtocolBusy = c.protocolBusy;
    DragMove(s, drag, c.releaseX, c.releaseY, true);
    const DragReleaseResult r = DragRelease(s, drag, c.releaseX, c.releaseY, InputDvi2);
    EXPECT_FALSE(r.created);
    EXPECT_EQ(s.MDragCount, c.mDragCount);
    EXPECT_EQ(s.LayoutRefresh, 0);
    // The 6 put there before the drag must survive: a drag that forms no group may not clear the
    // list either.
    EXPECT_EQ(s.GroupIdList[0], 6);
    EXPECT_EQ(s.Displays[2].State, InputDvi1);
}

// RoundArea spans 0 to 100, so x 0 and x 100 are its edges. A gap or the strip below the cells
// belongs to no unit, so a corner there gives no group. A count of 255 means that no group number
// is left.
INSTANTIATE_TEST_SUITE_P(Drags, GridDragWithoutGroup,
                         ::testing::Values(NoGroupCase{"ReleasedOnGridEdge", 30, 10, 100, 30, 0, 1},
                                           NoGroupCase{"PressedOnGridEdge", 0, 10, 30, 10, 0, 1},
                                           NoGroupCase{"StartsInGap", 19, 10, 50, 30, 0, 1},
                                           NoGroupCase{"EndsBelowCells", 30, 10, 50, 39, 0, 1},
                                           NoGroupCase{"CommandRunning", 30, 10, 50, 30, 1, 1},
                                           NoGroupCase{"GroupTableFull", 30, 10, 50, 30, 0, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridFixture, LastFreeGroupNumberIsUsed) {
    Wall(5, 2);
    s.MDragCount = 254;
    ASSERT_TRUE(Drag(1, 1).created);
    // 254 is the last number that can be used; the count then stays at 255, the mark of a full
    // table.
    EXPECT_EQ(s.MDragCount, 255);
    EXPECT_EQ(s.GroupIds[254].first, 1);
}

TEST_F(GridFixture, RubberBandFollowsOnlyInsideTheGridWithButtonHeld) {
    Wall(5, 2);
    DragCoords drag;
    ASSERT_TRUE(DragPress(s, drag, 30, 10));
    EXPECT_TRUE(DragMove(s, drag, 50, 30, true));
    EXPECT_FALSE(DragMove(s, drag, 120, 30, true)); // outside: the band stays
    EXPECT_FALSE(DragMove(s, drag, 70, 30, false));
    // Neither the move outside nor the one without the button changed the end of the band, so it
    // still has the last accepted point.
    EXPECT_EQ(drag.endX, 50);
    EXPECT_EQ(drag.endY, 30);

    // With the drag no longer active, a move is refused and also clears the kept coordinates, so
    // an old band cannot be drawn again.
    s.GridDragging = 0;
    EXPECT_FALSE(DragMove(s, drag, 70, 30, true));
    EXPECT_EQ(drag.startX, 0);
    EXPECT_EQ(drag.endX, 0);
}

// ---------------------------------------------------------------- size controls

struct SizeCase {
    const char* name;
    bool edit; // false: a "-"/"+" button
    GridAxis axis;
    int delta;
    int x, y; // the numbers in the two edits
    int message;
    // The number to put back into the edit, or nothing when the edit is to be left as it is.
    std::optional<int> shown;
    bool timer;
    int xnum, ynum;       // afterwards, from 5 x 4
    bool laidOut = false; // the grid is laid out at 5 x 4 (else never laid out)
    bool stop = false;    // timer 1 is stopped
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class GridSizeControls : public GridFixture, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(GridSizeControls, FollowTheirRules) {
    const SizeCase& c = GetParam();
    s.Connected = 1;
    s.Xnum = 5;
    s.Ynum = 4;
    // The laid-out size is kept apart from Xnum and Ynum, which follow the edits at once.
    // Comparing the two tells whether a typed size needs a new layout.
    if (c.laidOut) {
        s.LayoutXnum = 5;
        s.LayoutYnum = 4;
    }
    const SizeResult r =
        c.edit ? OnSizeEdit(s, c.axis, c.x, c.y) : OnSizeStep(s, c.axis, c.delta, c.x, c.y);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.showInEdit, c.shown);
    EXPECT_EQ(r.armGridTimer, c.timer);
    EXPECT_EQ(r.stopGridTimer, c.stop);
    EXPECT_EQ(s.Xnum, c.xnum);
    EXPECT_EQ(s.Ynum, c.ynum);
}

// The buttons allow a product of up to 100: 9 + 1 columns by 10 rows passes, while 11 x 10 and
// even 14 x 15, reached with "-", are refused. Typed sizes are bound by 15 a side alone, so 15 x
// 15 is taken. A refused edit shows the stored number again, and its message names the edited axis
// even when the other number is the bad one.
INSTANTIATE_TEST_SUITE_P(
    Controls, GridSizeControls,
    ::testing::Values(
        SizeCase{"YPlus", false, GridAxis::Y, +1, 5, 4, 0, 5, false, 5, 5},
        SizeCase{"XPlusReaches100", false, GridAxis::X, +1, 9, 10, 0, 10, false, 10, 4},
        SizeCase{"XPlusPast100", false, GridAxis::X, +1, 10, 10, MsgLcdMaxRange, {}, false, 5, 4},
        SizeCase{"YPlusPast100", false, GridAxis::Y, +1, 10, 10, MsgLcdMaxRange, {}, false, 5, 4},
        SizeCase{"XMinusFromTypedFifteen",
                 false,
                 GridAxis::X,
                 -1,
                 15,
                 15,
                 MsgLcdMaxRange,
                 {},
                 false,
                 5,
                 4},
        SizeCase{"XPlusPastFifteen", false, GridAxis::X, +1, 15, 1, MsgGridXRange, {}, false, 5, 4},
        SizeCase{"XMinusBelowOne", false, GridAxis::X, -1, 1, 4, MsgGridXRange, {}, false, 5, 4},
        SizeCase{"YMinusBelowOne", false, GridAxis::Y, -1, 5, 1, MsgGridYRange, {}, false, 5, 4},
        SizeCase{"TypedFifteenByFifteen", true, GridAxis::X, 0, 15, 15, 0, {}, true, 15, 15},
        SizeCase{"TypedSixteen", true, GridAxis::X, 0, 16, 4, MsgGridXRange, 5, false, 5, 4},
        SizeCase{"TypedZeroRows", true, GridAxis::Y, 0, 5, 0, MsgGridYRange, 4, false, 5, 4},
        SizeCase{"XEditWithBadY", true, GridAxis::X, 0, 3, 20, MsgGridXRange, 5, false, 5, 4},
        // The size the wall is laid out at, typed or pasted again, or typed
        // away and back before the second is up: nothing is laid out again.
        SizeCase{"XRetypedAsLaidOut", true, GridAxis::X, 0, 5, 4, 0, {}, false, 5, 4, true, true},
        SizeCase{"YRetypedAsLaidOut", true, GridAxis::Y, 0, 5, 4, 0, {}, false, 5, 4, true, true},
        SizeCase{"XTypedAwayFromLaidOut", true, GridAxis::X, 0, 6, 4, 0, {}, true, 6, 4, true},
        SizeCase{"XBackToLaidOut", true, GridAxis::X, 0, 5, 4, 0, {}, false, 5, 4, true, true},
        SizeCase{"SameSizeNeverLaidOut", true, GridAxis::X, 0, 5, 4, 0, {}, true, 5, 4},
        // "+" at its limit changes nothing and arms nothing.
        SizeCase{"XPlusAtLimitLaidOut",
                 false,
                 GridAxis::X,
                 +1,
                 15,
                 4,
                 MsgGridXRange,
                 {},
                 false,
                 5,
                 4,
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

struct SizeTextCase {
    const char* name;
    const char* text;
    SizeTextCheck check;
};

void PrintTo(const SizeTextCase& c, std::ostream* os) {
    *os << c.name;
}

class GridSizeText : public ::testing::TestWithParam<SizeTextCase> {};

// Intermediate text may still grow into a size, as "0" does when it becomes "07". More than two
// digits are refused even when the number would fit, as in "001".
TEST_P(GridSizeText, EditsTakeOnlySizes) {
    EXPECT_EQ(CheckSizeText(GetParam().text, 15), GetParam().check);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GridSizeText,
    ::testing::Values(SizeTextCase{"One", "1", SizeTextCheck::Acceptable},
                      SizeTextCase{"Fifteen", "15", SizeTextCheck::Acceptable},
                      SizeTextCase{"LeadingZero", "07", SizeTextCheck::Acceptable},
                      SizeTextCase{"Empty", "", SizeTextCheck::Intermediate},
                      SizeTextCase{"Zero", "0", SizeTextCheck::Intermediate},
                      SizeTextCase{"Sixteen", "16", SizeTextCheck::Invalid},
                      SizeTextCase{"ThreeDigits", "001", SizeTextCheck::Invalid},
                      SizeTextCase{"Letters", "abc", SizeTextCheck::Invalid},
                      SizeTextCase{"DigitThenLetter", "4a", SizeTextCheck::Invalid},
                      SizeTextCase{"Sign", "-1", SizeTextCheck::Invalid},
                      SizeTextCase{"Blank", " 4", SizeTextCheck::Invalid}),
    [](const auto& info) { return std::string(info.param.name); });

// After "Open Last Design" the restore ends with timer 1, so the loaded size
// arms it even when the grid is already laid out at that size.
TEST_F(GridFixture, LoadedSizeArmsTheTimerWhileRestoring) {
    s.Connected = 1;
    s.OpenLastPending = 1;
    s.LayoutXnum = 4;
    s.LayoutYnum = 3;
    // The size typed equals the one laid out, which outside a restore would stop the timer instead
    // of arming it.
    const SizeResult r = OnSizeEdit(s, GridAxis::Y, 4, 3);
    EXPECT_TRUE(r.armGridTimer);
    EXPECT_FALSE(r.stopGridTimer);
}

TEST_F(GridFixture, LayingOutRecordsTheSizeInUse) {
    Wall(4, 3);
    EXPECT_EQ(s.LayoutXnum, 4);
    EXPECT_EQ(s.LayoutYnum, 3);
    EXPECT_FALSE(GridReset(s, 16, 3, 0)); // refused: the size in use stays
    EXPECT_EQ(s.LayoutXnum, 4);
}

TEST_F(GridFixture, SizeControlsDoNothingWhileDisconnected) {
    s.Xnum = 5;
    // The state is fresh and Connected is not set. Connected, this step would give 6 columns and
    // the edit to 20 would bring up a range message.
    const SizeResult step = OnSizeStep(s, GridAxis::X, +1, 5, 1);
    const SizeResult edit = OnSizeEdit(s, GridAxis::X, 20, 1);
    EXPECT_EQ(step.message + edit.message, 0);
    EXPECT_FALSE(step.showInEdit || edit.showInEdit || edit.armGridTimer);
    EXPECT_EQ(s.Xnum, 5);
}

TEST(GridTimer, ChoosesWhatTheSecondAfterASizeChangeDoes) {
    struct Case {
        int openLast, slideShowOpen;
        GridTimerAction action;
    };
    // A pending restore is looked at first and wins over an open slide show. The flag is cleared
    // when the timer fires, so the next size change is treated as an ordinary one.
    for (const Case c :
         {Case{1, 1, GridTimerAction::UnlockControls},
          Case{0, 1, GridTimerAction::SlideShowRemoveAll}, Case{0, 0, GridTimerAction::Play}}) {
        SessionState s;
        s.OpenLastPending = c.openLast;
        s.SlideShowOpen = c.slideShowOpen;
        EXPECT_EQ(OnGridTimer(s), c.action);
        EXPECT_EQ(s.OpenLastPending, 0);
    }
}

// ---------------------------------------------------------------- drawing

DrawOp Op(Rect r, std::optional<Rgb> fill, PenStyle pen, Rgb colour, int width = 1) {
    DrawOp op;
    op.rect = r;
    op.fill = fill;
    op.pen = pen;
    op.penColour = colour;
    op.penWidth = width;
    return op;
}

TEST_F(GridFixture, CellsThenGroupsWithDottedCellsInside) {
    // Two columns in 41 pixels give (41 - 2 + 1) / 2 = 20 each, with the gap at 20, so the second
    // cell runs from 21 to 41.
    s.GridRect = Rect{0, 0, 41, 19}; // 2 x 1 cells of 20 x 19
    Wall(2, 1, s.GridRect, InputDvi2);
    s.Displays[1].State = 9; // a stray state: outline only
    // Both corners are the same point inside the second cell, so the group holds unit 2 alone.
    ASSERT_TRUE(CreateGroup(s, Rect{25, 5, 25, 5}, InputVideo));
    const Rect cell1{0, 0, 20, 19}, cell2{21, 0, 41, 19};
    // The order is the drawing order: the cells first, then for the group its dotted cells and
    // last its solid outline, which would otherwise be covered by the dots. Unit 1 is outside the
    // group and gets no dotted entry.
    const std::vector<DrawOp> expected{
        Op(cell1, std::nullopt, PenStyle::Solid, ColourOutline),
        Op(cell2, ColourVideo, PenStyle::Solid, ColourOutline),
        Op(cell2, std::nullopt, PenStyle::Dotted, ColourOutline),
        Op(cell2, std::nullopt, PenStyle::Solid, ColourOutline),
    };
    const ScreenImageResult r = ScreenImage(s, 3);
    EXPECT_EQ(r.ops, expected);
    EXPECT_FALSE(r.messageBox);

    // A group over both units, unit 1 included: both cells dotted inside it.
    Wall(2, 1, s.GridRect, InputDvi2);
    // The wall was laid out again just before, which drops the first group; unit 1 also loses its
    // stray state and is filled like its neighbour.
    ASSERT_TRUE(CreateGroup(s, Rect{5, 5, 25, 5}, InputVideo));
    const Rect group{0, 0, 41, 19};
    const std::vector<DrawOp> both{
        Op(cell1, ColourVideo, PenStyle::Solid, ColourOutline),
        Op(cell2, ColourVideo, PenStyle::Solid, ColourOutline),
        Op(cell1, std::nullopt, PenStyle::Dotted, ColourOutline),
        Op(cell2, std::nullopt, PenStyle::Dotted, ColourOutline),
        Op(group, std::nullopt, PenStyle::Solid, ColourOutline),
    };
    EXPECT_EQ(ScreenImage(s, 3).ops, both);
}

TEST_F(GridFixture, CurrentUnitFrameIsLoweredToTheWall) {
    Wall(5, 2);
    s.CurrentPDPID = 40;
    s.Displays[10].State = InputDvi2;
    const ScreenImageResult r = ScreenImage(s, 2);
    // Drawing changes the state here: 40 is past the ten units of the wall, so the current unit
    // becomes the last one and later calls see 10.
    EXPECT_EQ(s.CurrentPDPID, 10);
    ASSERT_EQ(r.ops.size(), 1u);
    // Unit 10 spans (80,20)-(99,39). The frame starts two pixels inside the left and top and ends
    // one inside the right and bottom, which leaves room for the pen of width 2.
    EXPECT_EQ(r.ops[0],
              Op(Rect{82, 22, 98, 38}, std::nullopt, PenStyle::Solid, ColourCurrentUnit, 2));
    EXPECT_TRUE(r.trackingEnabled);

    s.CurrentPDPID = 3; // "DVI": tracking greyed
    EXPECT_FALSE(ScreenImage(s, 2).trackingEnabled);
}

TEST_F(GridFixture, PaintShowsWallPictureWhileDisconnected) {
    Wall(5, 2);
    s.Connected = 0;
    const ScreenImageResult r = PaintList(s);
    ASSERT_EQ(r.ops.size(), 2u);
    // The background reaches one pixel beyond the area on each side, from (0,0)-(100,40) to
    // (-1,-1)-(101,41). It comes first, since what follows is drawn over it.
    EXPECT_EQ(r.ops[0], Op(Rect{-1, -1, 101, 41}, ColourGridBackground, PenStyle::Solid,
                           ColourGridBackground));
    EXPECT_EQ(r.ops[1].kind, DrawOp::Kind::WallPicture);

    s.Connected = 1;
    // No group has been made on this wall, so the ten cells are followed directly by the frame of
    // the current unit.
    EXPECT_EQ(PaintList(s).ops.size(), 1u + 10u + 1u); // background, cells, frame
}

TEST_F(GridFixture, PaintPassesOnWhetherTrackingMayBeUsed) {
    // The "Tracking Control" item follows the paint: grey unless the current
    // unit is on the PC input.
    Wall(5, 2);
    s.Connected = 1;
    s.CurrentPDPID = 4;
    s.Displays[4].State = InputDvi2;
    EXPECT_TRUE(PaintList(s).trackingEnabled);
    s.Displays[4].State = InputDvi1;
    EXPECT_FALSE(PaintList(s).trackingEnabled);
}

TEST(GridScreenImage, UnknownTypeReportsItself) {
    SessionState s;
    for (int type : {-1, 4, 99}) {
        // The text is handed back in the result for the caller to show, and the list stays empty,
        // so an unknown type draws nothing.
        const ScreenImageResult r = ScreenImage(s, type);
        EXPECT_EQ(r.messageBox, std::optional<std::string>("ScreenImage Func()"));
        EXPECT_TRUE(r.ops.empty());
    }
}

} // namespace
} // namespace novu
