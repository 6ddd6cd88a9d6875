// The grid's picture decides whether the console repaints: it must change
// exactly when the grid's drawing does (the drawing list is the oracle), and
// when a silent mark inside the wall comes or goes.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/GridLayout.h"
#include "engine/SessionState.h"
#include "engine/SilentUnits.h"
#include "ui/model/GridPicture.h"

namespace novu {
namespace {

// Runs a table of small edits against one prepared wall and checks when the console would repaint.
// Each row is applied to a freshly built session. A picture and the paint list are taken before
// and after, and the picture may differ only if the paint list's ops differ or, while connected,
// the number of silent units does. Rows carry no expected result, because the paint list supplies
// it. A separate test checks which silent units a picture lists.
struct Change {
    std::string name;
    std::function<void(SessionState&, SilentUnits&)> apply;
    // Rows that give only a name and an action run on a connected wall; the disconnected rows add
    // false.
    bool connected = true;
};

// GoogleTest finds this by argument lookup, so a failure shows the row's name and not a dump of
// the struct.
void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}

class GridPictureChange : public ::testing::TestWithParam<Change> {};

// A connected 3 x 2 wall with one group over units 1 and 2, unit 5 current.
void Wall(SessionState& s, bool connected) {
    // The wall and its group are built with the link up in every case; the state the test asked
    // for is set last.
    s.Connected = 1;
    s.GridRect = Rect{0, 0, 100, 40};
    // ASSERT returns from the function it stands in and compiles only where that function returns
    // void, so the session is filled through a reference.
    ASSERT_TRUE(GridReset(s, 3, 2, InputDvi1));
    const DisplayRecord& first = s.Displays[1];
    const DisplayRecord& second = s.Displays[2];
    ASSERT_TRUE(CreateGroup(
        s, Rect{first.CellLeft + 1, first.CellTop + 1, second.CellRight - 2, second.CellBottom - 2},
        InputDvi2));
    s.CurrentPDPID = 5;
    s.Connected = connected ? 1 : 0;
}

TEST_P(GridPictureChange, RepaintsExactlyWhenTheDrawingChanges) {
    SessionState s;
    Wall(s, GetParam().connected);
    SilentUnits marks;
    marks.Mark(99, 0x40, TimeOfDay{}); // outside the wall: never drawn
    GridPicture before, after;
    TakePicture(s, &marks, before);
    // This copies the ops, so the later edit of the session cannot reach them.
    const auto opsBefore = PaintList(s).ops;

    const std::size_t marked = before.silent.size();
    GetParam().apply(s, marks);
    TakePicture(s, &marks, after);
    const bool drawingChanged = PaintList(s).ops != opsBefore;
    // Comparing counts is enough because the rows only add marks: unit 2 takes the count from 0 to
    // 1, unit 99 leaves it at 0.
    const bool marksChanged = s.Connected != 0 && after.silent.size() != marked;
    // Equality of two bools fails both ways: on a change that would not be repainted and on a
    // repaint without a change.
    EXPECT_EQ(after != before, drawingChanged || marksChanged);
}

TEST(GridPicture, NamesTheSilentUnitsInsideTheWall) {
    SessionState s;
    Wall(s, true);
    SilentUnits marks;
    marks.Mark(5, 0x40, TimeOfDay{});
    marks.Mark(2, 0x41, TimeOfDay{});
    marks.Mark(99, 0x40, TimeOfDay{});
    GridPicture picture;
    TakePicture(s, &marks, picture);
    // Marked in the order 5, 2, 99, the units come back ascending, and 99 is dropped because a 3 x
    // 2 wall has six.
    EXPECT_EQ(picture.silent, (std::vector<int>{2, 5}));
    // The same picture object still holds 2 and 5 here, so taking it without marks has to clear
    // the old list.
    TakePicture(s, nullptr, picture);
    EXPECT_TRUE(picture.silent.empty());
}

const Change Changes[] = {
    {"nothing", [](SessionState&, SilentUnits&) {}},
    {"a unit's input", [](SessionState& s, SilentUnits&) { s.Displays[4].State = InputVideo; }},
    {"the current unit", [](SessionState& s, SilentUnits&) { s.CurrentPDPID = 3; }},
    {"the current unit past the wall, which shows the last",
     [](SessionState& s, SilentUnits&) { s.CurrentPDPID = 200; }},
    {"the wall's size", [](SessionState& s, SilentUnits&) { LayoutGrid(s, 2, 2, InputDvi1); }},
    {"a new group",
     [](SessionState& s, SilentUnits&) {
         // From 22 to 38 this rectangle lies in the lower half of the 40-high grid area.
         CreateGroup(s, Rect{2, 22, 60, 38}, InputVideo);
     }},
    {"a group's rectangle", [](SessionState& s, SilentUnits&) { s.GroupRects[1].right -= 3; }},
    {"a group's input only", [](SessionState& s, SilentUnits&) { s.GroupRects[1].state = 2; }},
    {"a unit's layout frame",
     [](SessionState& s, SilentUnits&) { s.Displays[2].LayoutFrame[3] = 9; }},
    {"engine counters",
     [](SessionState& s, SilentUnits&) {
         s.EngineHalt = 1;
         s.RtyNum = 7;
     }},
    {"the link", [](SessionState& s, SilentUnits&) { s.Connected = 0; }},
    {"a silent mark", [](SessionState&, SilentUnits& m) { m.Mark(2, 0x40, TimeOfDay{}); }},
    {"a mark on a unit outside the wall",
     [](SessionState&, SilentUnits& m) { m.Mark(99, 0x41, TimeOfDay{}); }},
    {"a silent mark while disconnected",
     [](SessionState&, SilentUnits& m) { m.Mark(2, 0x40, TimeOfDay{}); }, false},
    {"a unit's input while disconnected",
     [](SessionState& s, SilentUnits&) { s.Displays[4].State = InputVideo; }, false},
    {"the grid area while disconnected",
     [](SessionState& s, SilentUnits&) { s.GridRect.right -= 10; }, false},
};

INSTANTIATE_TEST_SUITE_P(Grid, GridPictureChange, ::testing::ValuesIn(Changes),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so "a
                             // unit's input" becomes "a_unit_s_input". Two rows must not become
                             // the same name.
                             std::string name;
                             for (char c : info.param.name) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // can have.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

} // namespace
} // namespace novu
