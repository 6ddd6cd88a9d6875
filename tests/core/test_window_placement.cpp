#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "formats/MemoryStore.h"
#include "ui/model/WindowPlacement.h"

using namespace novu;

namespace {

const ScreenRect Screen{0, 0, 1280, 1024};
// The main window's frame, centred on the screen.
const ScreenRect Main{289, 299, 702, 425};

bool Overlaps(const ScreenRect& a, const ScreenRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// The main window's frame with its title bar, menu bar, configuration box and
// status line, as the window lays them out, with its top-left corner at x, y.
MainWindowParts MainAt(int x, int y) {
    return MainWindowParts{{x, y, 702, 425},
                           {{x, y, 702, 21},
                            {x + 1, y + 21, 700, 21},
                            {x + 493, y + 46, 200, 352},
                            {x + 1, y + 402, 700, 22}}};
}

MainWindowParts MainFrameOnly(const ScreenRect& frame) {
    return MainWindowParts{frame, {}};
}

struct BesideCase {
    const char* name;
    ScreenRect main;
    int width, height;
    std::vector<ScreenRect> taken;
    DockPoint expected;
};

void PrintTo(const BesideCase& c, std::ostream* os) {
    *os << c.name;
}

class Beside : public ::testing::TestWithParam<BesideCase> {};

TEST_P(Beside, OpensClearOfTheMainWindowOnTheScreen) {
    const auto& c = GetParam();
    const DockPoint p = PlaceTool(MainFrameOnly(c.main), c.width, c.height, c.taken, {Screen});
    EXPECT_EQ(p, c.expected) << p.x << "," << p.y;
    const ScreenRect placed{p.x, p.y, c.width, c.height};
    EXPECT_FALSE(Overlaps(placed, c.main));
}

INSTANTIATE_TEST_SUITE_P(
    WindowPlacement, Beside,
    ::testing::Values(
        // Right of the main window, top edges aligned.
        BesideCase{"RightWhenItFits", Main, 227, 400, {}, {995, 299}},
        // The data view on the left is no matter; a second window goes below the first.
        BesideCase{"BelowAWindowAlreadyThere", Main, 227, 300, {{995, 299, 227, 400}}, {995, 703}},
        // Too wide for the right: left of the main window.
        BesideCase{"LeftWhenTheRightIsTooNarrow", {339, 299, 702, 425}, 280, 380, {}, {55, 299}},
        // The main window at the right edge of the screen.
        BesideCase{
            "LeftOfAMainWindowAtTheRightEdge", {578, 100, 702, 425}, 227, 380, {}, {347, 100}},
        // Room on neither side while another window takes the left: clear of the
        // main window at least, over the other window.
        BesideCase{"OverAnotherWindowRatherThanTheGrid",
                   {339, 299, 702, 425},
                   280,
                   380,
                   {{55, 299, 280, 380}},
                   {55, 299}},
        // No room beside it: below it, left edges aligned.
        BesideCase{"BelowWhenNeitherSideHasRoom", {289, 100, 702, 425}, 430, 350, {}, {289, 529}},
        // Nor below: above it.
        BesideCase{"AboveWhenBelowHasNoRoom", {289, 560, 702, 425}, 430, 350, {}, {289, 206}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every tool window on the desks the console meets, with the main window at
// the left edge, in the middle and at the right edge.
enum class Where {
    Beside,        // clear of the main window, left or right of it
    BelowAbove,    // clear of it, under or over it
    OverTheGrid,   // over the main window, none of its controls
    LeastControls, // the screen leaves no other choice: as little of them as can be
};

// The main window's frame and parts as openbox draws them (a 20-pixel title
// bar, 1-pixel borders), with the weights the main window gives them.
MainWindowParts DesktopMainAt(int x, int y) {
    return MainWindowParts{{x, y, 702, 425},
                           {{x, y, 702, 20},
                            {x + 1, y + 20, 700, 19},
                            {x + 493, y + 43, 200, 352},
                            {x + 1, y + 397, 700, 27},
                            {x + 646, y, 56, 20}},
                           {1, 8, 40, 1, 8}};
}

struct DeskCase {
    std::string name;
    ScreenRect screen;
    int mainX; // the main window's left edge; it is centred from top to bottom
    int width, height;
    Where where;
};

void PrintTo(const DeskCase& c, std::ostream* os) {
    *os << c.name;
}

// The least a window of the case's size can cover at any place on the screen,
// found by trying places all over it: the rule must do at least as well.
Cover LeastCoverAnywhere(const DeskCase& c, const MainWindowParts& main) {
    Cover least{LLONG_MAX, LLONG_MAX};
    for (int y = c.screen.y; y + c.height <= c.screen.y + c.screen.height; y += 3) {
        for (int x = c.screen.x; x + c.width <= c.screen.x + c.screen.width; x += 3) {
            least = std::min(least, CoverOf(ScreenRect{x, y, c.width, c.height}, main));
        }
    }
    return least;
}

class Desks : public ::testing::TestWithParam<DeskCase> {};

TEST_P(Desks, ToolWindowsLeaveTheMainControlsInView) {
    const DeskCase& c = GetParam();
    const MainWindowParts main = DesktopMainAt(c.mainX, c.screen.y + (c.screen.height - 425) / 2);
    const DockPoint p = PlaceTool(main, c.width, c.height, {}, {c.screen});
    const ScreenRect placed{p.x, p.y, c.width, c.height};
    SCOPED_TRACE(testing::Message() << "placed at " << p.x << "," << p.y);
    EXPECT_GE(p.x, c.screen.x);
    EXPECT_GE(p.y, c.screen.y);
    EXPECT_LE(p.x + c.width, c.screen.x + c.screen.width);
    EXPECT_LE(p.y + c.height, c.screen.y + c.screen.height);
    const Cover cover = CoverOf(placed, main);
    const ScreenRect& m = main.frame;
    const bool besideIt = p.x + c.width <= m.x || p.x >= m.x + m.width;
    const bool underOrOver = p.y + c.height <= m.y || p.y >= m.y + m.height;
    switch (c.where) {
    case Where::Beside:
        EXPECT_TRUE(besideIt);
        break;
    case Where::BelowAbove:
        EXPECT_TRUE(underOrOver && !besideIt);
        break;
    case Where::OverTheGrid:
        EXPECT_GT(cover.main, 0);
        EXPECT_EQ(cover.controls, 0);
        break;
    case Where::LeastControls:
        EXPECT_GT(cover.controls, 0);
        break;
    }
    EXPECT_LE(cover, LeastCoverAnywhere(c, main));
}

const ScreenRect Sxga{0, 0, 1280, 1024};
const ScreenRect Wxga{0, 0, 1366, 768};
const ScreenRect FullHd{0, 0, 1920, 1080};

// The tool windows' frames under openbox.
struct ToolFrame {
    const char* name;
    int width, height;
};
constexpr ToolFrame ToolFrames[] = {
    {"Tracking", 198, 263}, {"SlideShow", 362, 321},   {"Timer", 438, 353},
    {"Picture", 167, 327},  {"PictureWide", 564, 327}, {"Converter", 562, 355},
    {"LcdSheet", 247, 397}, {"Bic", 218, 302},
};

// A desk and where the main window stands on it; the windows named go over
// the grid (no room beside, below or above them), the others beside.
struct Desk {
    const char* name;
    ScreenRect screen;
    int mainX;
    std::vector<std::string> overTheGrid;
};

std::vector<DeskCase> AllDesks() {
    const std::vector<std::string> wideOnes{"SlideShow", "Timer", "PictureWide", "Converter"};
    const Desk desks[] = {
        // 574 pixels beside the main window at either edge, 285 beside it
        // in the middle; 296 below it, 295 above; the grid 358 high.
        {"Sxga_Left", Sxga, 0, {}},
        {"Sxga_Centre", Sxga, 289, wideOnes},
        {"Sxga_Right", Sxga, 578, {}},
        // 660 beside it at an edge, 328 in the middle, 168 below it.
        {"Wxga_Left", Wxga, 0, {}},
        {"Wxga_Centre", Wxga, 332, wideOnes},
        {"Wxga_Right", Wxga, 664, {}},
        // 605 beside it in the middle.
        {"FullHd_Left", FullHd, 0, {}},
        {"FullHd_Centre", FullHd, 609, {}},
        {"FullHd_Right", FullHd, 1218, {}},
    };
    std::vector<DeskCase> cases;
    for (const Desk& desk : desks) {
        for (const ToolFrame& tool : ToolFrames) {
            const bool over = std::find(desk.overTheGrid.begin(), desk.overTheGrid.end(),
                                        tool.name) != desk.overTheGrid.end();
            cases.push_back(DeskCase{std::string(desk.name) + "_" + tool.name, desk.screen,
                                     desk.mainX, tool.width, tool.height,
                                     over ? Where::OverTheGrid : Where::Beside});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(WindowPlacement, Desks, ::testing::ValuesIn(AllDesks()),
                         [](const auto& info) { return info.param.name; });

// No place spares every control: the weights decide which is covered. With
// the configuration box weighing most, a window too large for any clear place
// beside a main window at the screen's left edge leaves its buttons alone (it
// takes the title bar's end instead), and covers as little weight as any
// place could.
TEST(WindowPlacement, WhereAControlMustBeCoveredTheWallsButtonsAreLast) {
    constexpr int Width = 639, Height = 400;
    const MainWindowParts main = DesktopMainAt(0, 338);
    const DockPoint p = PlaceTool(main, Width, Height, {}, {Sxga});
    const ScreenRect placed{p.x, p.y, Width, Height};
    SCOPED_TRACE(testing::Message() << "placed at " << p.x << "," << p.y);
    EXPECT_GT(CoverOf(placed, main).controls, 0);
    // Below the box's caption: X/Y, the mode, ON/OFF, the inputs, INFO/PLAY.
    const ScreenRect& box = main.controls[2];
    EXPECT_EQ(OverlapArea(placed, {box.x, box.y + 20, box.width, box.height - 20}), 0);
    EXPECT_LE(CoverOf(placed, main),
              LeastCoverAnywhere(DeskCase{"", Sxga, 0, Width, Height, Where::LeastControls}, main));
}

TEST(WindowPlacement, NoRoomBesideItKeepsTheWindowOnTheScreen) {
    // A main window as wide as the screen: the window stays on the screen.
    const DockPoint p = PlaceTool(MainFrameOnly({0, 0, 1280, 900}), 300, 400, {}, {Screen});
    EXPECT_GE(p.x, 0);
    EXPECT_LE(p.x + 300, 1280);
    EXPECT_GE(p.y, 0);
    EXPECT_LE(p.y + 400, 1024);
}

TEST(WindowPlacement, ARememberedPlaceOffTheScreenComesBackOnIt) {
    const MainWindowParts main = MainAt(289, 299);
    EXPECT_EQ(PlaceRemembered({1500, 100}, 200, 300, main, {}, {Screen}), (DockPoint{1080, 100}));
    EXPECT_EQ(PlaceRemembered({40, 60}, 200, 300, main, {}, {Screen}), (DockPoint{40, 60}));
    // Over the grid is the operator's choice; over the buttons it is not.
    EXPECT_EQ(PlaceRemembered({300, 350}, 200, 300, main, {}, {Screen}), (DockPoint{300, 350}));
    EXPECT_EQ(PlaceRemembered({780, 350}, 200, 300, main, {}, {Screen}), (DockPoint{995, 299}));
}

// A window that grows or narrows where it stands.
struct ResizedCase {
    const char* name;
    ScreenRect frame; // its place and new size
    std::optional<DockPoint> expected;
};

void PrintTo(const ResizedCase& c, std::ostream* os) {
    *os << c.name;
}

class Resized : public ::testing::TestWithParam<ResizedCase> {};

TEST_P(Resized, MovesOffTheControlsAndBackClear) {
    const auto& c = GetParam();
    const std::optional<DockPoint> p = PlaceResized(c.frame, MainAt(289, 299), {}, {Screen});
    EXPECT_EQ(p, c.expected) << (p ? p->x : -1) << "," << (p ? p->y : -1);
}

INSTANTIATE_TEST_SUITE_P(
    WindowPlacement, Resized,
    ::testing::Values(
        // Narrow beside the main window: it stays.
        ResizedCase{"NarrowBesideStays", {995, 299, 167, 378}, std::nullopt},
        // Widened and pushed back onto the screen over the buttons: off them.
        ResizedCase{"WidenedOverTheButtonsMoves", {641, 299, 639, 378}, DockPoint{0, 341}},
        // Narrowed again where the wide window stood over the grid: clear again.
        ResizedCase{"NarrowedOverTheGridGoesBackClear", {0, 345, 167, 378}, std::nullopt},
        ResizedCase{"NarrowedInsideTheGridMovesOut", {400, 345, 167, 378}, DockPoint{995, 299}},
        // Grown past the screen's edge: back on it, below the main window
        // as neither side has room for it.
        ResizedCase{"GrownOffTheScreen", {1100, 10, 300, 200}, DockPoint{289, 728}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowPlacement, PlacesGoToASectionOfTheirOwn) {
    MemoryStore store;
    EXPECT_FALSE(LoadWindowPlace(store, "Tracking").has_value());
    SaveWindowPlace(store, "Tracking", {-20, 700});
    EXPECT_EQ(store.GetInt("Windows", "TrackingX"), -20);
    EXPECT_EQ(store.GetInt("Windows", "TrackingY"), 700);
    EXPECT_EQ(LoadWindowPlace(store, "Tracking"), (DockPoint{-20, 700}));
    EXPECT_FALSE(LoadWindowPlace(store, "SlideShow").has_value());
    store.SetInt("Windows", "SlideShowX", 5); // half a place is none
    EXPECT_FALSE(LoadWindowPlace(store, "SlideShow").has_value());
}

TEST(WindowPlacement, AWindowNotFramedYetIsPlacedByItsClientArea) {
    // The main window's client lies 1 px right of and 20 px below its frame
    // (a title bar): the new window's client goes there too, so that its
    // frame starts where it was meant to.
    EXPECT_EQ(ClientOriginFor({697, 299}, Main, {290, 319}), (DockPoint{698, 319}));
}

} // namespace
