#include <gtest/gtest.h>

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
    const DockPoint p = PlaceBeside(c.main, c.width, c.height, c.taken, {Screen});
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
                   {55, 299}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowPlacement, NoRoomBesideItKeepsTheWindowOnTheScreen) {
    // A main window as wide as the screen: the window stays on the screen.
    const DockPoint p = PlaceBeside({0, 0, 1280, 900}, 300, 400, {}, {Screen});
    EXPECT_GE(p.x, 0);
    EXPECT_LE(p.x + 300, 1280);
    EXPECT_GE(p.y, 0);
    EXPECT_LE(p.y + 400, 1024);
}

TEST(WindowPlacement, ARememberedPlaceOffTheScreenComesBackOnIt) {
    EXPECT_EQ(PlaceRemembered({1500, 100}, 200, 300, {Screen}), (DockPoint{1080, 100}));
    EXPECT_EQ(PlaceRemembered({40, 60}, 200, 300, {Screen}), (DockPoint{40, 60}));
}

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
