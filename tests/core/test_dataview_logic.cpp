// The data view's rules without the window: typed hex to bytes, the two
// settings fields, the settings lines and the docking beside the main window.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ui/model/DataViewLogic.h"

namespace novu {
namespace {

// The name goes into the test's own name, so it may hold only letters and digits and must be
// unique in the table.
struct SendCase {
    const char* name;
    std::string text;
    std::vector<uint8_t> bytes;
};

void PrintTo(const SendCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseSendTextTest : public testing::TestWithParam<SendCase> {};

// The rows show the order of work: blanks and CR LF pairs go first, then the characters are taken
// two by two, high nibble before low, with 0 for one that is no hex digit. A single character left
// at the end becomes a byte of its own, so "abc" gives AB and 0C, not AB and C0.
TEST_P(ParseSendTextTest, GivesTheBytes) {
    EXPECT_EQ(ParseSendText(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    DataViewLogic, ParseSendTextTest,
    testing::Values(
        SendCase{"SpacedFrame", "02 42 02 05 01 03", {0x02, 0x42, 0x02, 0x05, 0x01, 0x03}},
        SendCase{"OddLowerCase", "abc", {0xAB, 0x0C}}, SendCase{"NonHexIsZero", "2G", {0x20}},
        SendCase{"NonHexHighNibble", "Z7", {0x07}}, SendCase{"Empty", "", {}},
        SendCase{"OnlyBlanks", "   ", {}}, SendCase{"SingleCharacter", "7", {0x07}},
        SendCase{"LineBreakPairsDropped", "0\r\n2FF\r\n", {0x02, 0xFF}},
        // A lone line feed is not a pair: it stays and counts as 0.
        SendCase{"LoneLineFeedCounts", "1\n2", {0x10, 0x02}},
        SendCase{"UpperAndLowerAlike", "fFaA", {0xFF, 0xAA}}),
    [](const testing::TestParamInfo<SendCase>& info) { return std::string(info.param.name); });

// A long paste must not be cut to a fixed buffer.
TEST(DataViewLogic, LongTextKeepsEveryByte) {
    std::string text;
    for (int i = 0; i < 600; ++i) {
        text += "A5 ";
    }
    // 600 full pairs and one lone digit: 601 bytes from 1801 characters, the last of them 0x01.
    text += "1";
    const auto bytes = ParseSendText(text);
    // Stops here on a wrong size, since the reads of bytes[599] and back() below rely on it.
    ASSERT_EQ(bytes.size(), 601u);
    EXPECT_EQ(bytes.front(), 0xA5);
    EXPECT_EQ(bytes[599], 0xA5);
    EXPECT_EQ(bytes.back(), 0x01);
}

// One typed text with the result it must give in both fields, because each field has its own range
// and may refuse what the other takes.
struct FieldCase {
    const char* text;
    uint16_t delayAfter; // DelayTime 50 before
    uint8_t retryAfter;  // RtyNum 20 before
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << "\"" << c.text << "\"";
}

class SettingsFieldTest : public testing::TestWithParam<FieldCase> {};

// The text is parsed once and the result offered to both fields. A value that is missing or out of
// range leaves the old setting, 50 or 20, which is how a refused entry shows.
TEST_P(SettingsFieldTest, AcceptsInRangeAndRestoresOtherwise) {
    const auto value = ParseFieldValue(GetParam().text);
    EXPECT_EQ(ApplyDelayField(value, 50), GetParam().delayAfter);
    EXPECT_EQ(ApplyRetryField(value, 20), GetParam().retryAfter);
}

// The delay takes 40 to 1000 and the retry count 1 to 100, and the rows stand on both sides of
// each limit: 39 is refused as a delay but is a good count, 101 the other way round. Empty,
// negative, oversized or mixed text changes neither.
INSTANTIATE_TEST_SUITE_P(DataViewLogic, SettingsFieldTest,
                         testing::Values(FieldCase{"45", 45, 45}, FieldCase{"40", 40, 40},
                                         FieldCase{"39", 50, 39}, FieldCase{"30", 50, 30},
                                         FieldCase{"1000", 1000, 20}, FieldCase{"1001", 50, 20},
                                         FieldCase{"100", 100, 100}, FieldCase{"101", 101, 20},
                                         FieldCase{"1", 50, 1}, FieldCase{"0", 50, 20},
                                         FieldCase{"", 50, 20}, FieldCase{"99999999999", 50, 20},
                                         FieldCase{"-5", 50, 20}, FieldCase{"12a", 50, 20}));

TEST(DataViewLogic, SettingsTexts) {
    EXPECT_EQ(DelaySettingText(45), "Delay Timer = 45");
    EXPECT_EQ(RetrySettingText(20), "Retry Count = 20");
}

struct SnapCase {
    int viewRight;
    std::optional<DockPoint> to; // main window left edge at 1000, view top at 70
};

void PrintTo(const SnapCase& c, std::ostream* os) {
    *os << "view right " << c.viewRight;
}

class DockSnapTest : public testing::TestWithParam<SnapCase> {};

// The gap between the view's right edge and the main window's left edge must be 1 to 19: 1000 -
// 981 = 19 snaps, 1000 - 980 = 20 does not, and touching or overlapping does not either. The
// snapped left edge is 1000 - 284 = 716, and the top stays at 70.
TEST_P(DockSnapTest, SnapsOnlyJustLeftOfTheMainWindow) {
    EXPECT_EQ(DockSnap(70, GetParam().viewRight, 1000), GetParam().to);
}

INSTANTIATE_TEST_SUITE_P(DataViewLogic, DockSnapTest,
                         testing::Values(SnapCase{1000, std::nullopt},
                                         SnapCase{999, DockPoint{716, 70}},
                                         SnapCase{981, DockPoint{716, 70}},
                                         SnapCase{980, std::nullopt},
                                         SnapCase{1010, std::nullopt}));

// Offsets from -293 to -284 count as docked. A view just snapped lies at 716 - 1000 = -284, the
// last value that still follows, so the snap distance and this range must be changed together.
TEST(DataViewLogic, FollowsOnlyWhenDocked) {
    struct Case {
        int offsetX;
        bool follows;
    };
    for (const Case c : {Case{-294, false}, Case{-293, true}, Case{-284, true}, Case{-283, false},
                         Case{0, false}}) {
        EXPECT_EQ(FollowsMainWindow(c.offsetX), c.follows) << c.offsetX;
    }
}

// The target is left, top, width and height; only the top left corner comes back, since placing
// never resizes the view.
struct PlaceCase {
    const char* name;
    ScreenRect target;
    DockPoint placed;
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class PlaceOnScreenTest : public testing::TestWithParam<PlaceCase> {};

// Two screens side by side: 0..1279 and 1280..3199, 1024 and 1080 high. The
// view is 270 x 384, as the data view. The first screen is the main window's.
TEST_P(PlaceOnScreenTest, NeverOutOfSight) {
    // The first entry matters: it is the screen used when the target touches none.
    const std::vector<ScreenRect> screens{{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};
    EXPECT_EQ(PlaceOnScreen(GetParam().target, screens), GetParam().placed);
}

// The corner is moved just far enough to fit: below the bottom, 1024 - 384 = 640. A view at 1200
// covers 80 columns of the first screen and 190 of the second, so it moves to 1280. At 3300 it
// touches no screen and goes to the right edge of the first, 1280 - 270 = 1010. One too large for
// its screen keeps its top left corner visible.
INSTANTIATE_TEST_SUITE_P(
    DataViewLogic, PlaceOnScreenTest,
    testing::Values(PlaceCase{"DockedWithRoom", {400, 100, 270, 384}, {400, 100}},
                    PlaceCase{"LeftOfAMainWindowAtTheEdge", {-284, 40, 270, 384}, {0, 40}},
                    PlaceCase{"PartlyOffTheLeft", {-20, 40, 270, 384}, {0, 40}},
                    PlaceCase{"BelowTheBottom", {100, 900, 270, 384}, {100, 640}},
                    PlaceCase{"AboveTheTop", {100, -50, 270, 384}, {100, 0}},
                    PlaceCase{"WhollyOnTheSecondScreen", {1300, 10, 270, 384}, {1300, 10}},
                    PlaceCase{
                        "AcrossBothScreensGoesToTheBiggerShare", {1200, 10, 270, 384}, {1280, 10}},
                    PlaceCase{"OnNoScreenGoesToTheFirst", {3300, 10, 270, 384}, {1010, 10}},
                    PlaceCase{"LargerThanTheScreen", {-100, -100, 1500, 1200}, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no screen to measure against, even a negative position comes back unchanged.
TEST(DataViewLogic, PlaceOnScreenWithoutScreensKeepsTheTarget) {
    EXPECT_EQ(PlaceOnScreen({-284, 40, 270, 384}, {}), (DockPoint{-284, 40}));
}

} // namespace
} // namespace novu
