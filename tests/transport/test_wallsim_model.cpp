// The wall simulator's model: what each command frame changes and what comes
// back. The console reads answers at fixed offsets, so the checks pin the
// bytes it reads, after the frames that set them.
#include "engine/ConverterCommands.h"
#include "protocol/FrameCodec.h"
#include "tools/wallsim/CommandFrameParser.h"
#include "tools/wallsim/WallModel.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace novu::wallsim {
namespace {

// 02 CMD LEN DATA 03, as the console sends it.
Frame Cmd(uint8_t code, std::initializer_list<uint8_t> data) {
    // LEN counts the DATA bytes alone, and unlike an answer a command has no CHK before the
    // closing 03. So Cmd(0x41, {0x00}) gives 02 41 01 00 03. LEN is one byte, so the data must
    // stay within 255 bytes.
    Frame f{0x02, code, static_cast<uint8_t>(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(0x03);
    return f;
}

// Addressed frame: ID, the fixed 01, then the values.
Frame To(uint8_t id, uint8_t code, std::initializer_list<uint8_t> values = {}) {
    // LEN covers the ID and the fixed 01 as well, hence the + 2: To(3, 0xDE, {0x22, 1}) gives 02
    // DE 04 03 01 22 01 03. Broadcast and group frames have no 01 after their leading 00, so those
    // are built with Cmd instead.
    Frame f{0x02, code, static_cast<uint8_t>(values.size() + 2), id, 0x01};
    f.insert(f.end(), values.begin(), values.end());
    f.push_back(0x03);
    return f;
}

// Converter frame for converter 1: ID + 100, channel byte, optional value.
Frame ToConverter(uint8_t code, uint8_t channel, std::optional<uint8_t> value = std::nullopt) {
    // Leaving the value out shortens DATA to two bytes rather than sending a zero. Reads use that
    // form, and the refusal tests use it to send a code that needs a value without one.
    if (value) {
        return Cmd(code, {101, channel, *value});
    }
    return Cmd(code, {101, channel});
}

// The DATA bytes of an answer after checking it is one whole valid frame.
std::vector<uint8_t> AnswerData(const Frame& answer, uint8_t code) {
    // Position 0 means the valid frame begins at the first byte, with nothing in front of it. The
    // checks here are EXPECTs because the ASSERT macros return void and cannot stand in a function
    // that returns a value.
    EXPECT_EQ(FindAnswerFrame(answer.data(), answer.size()), 0);
    // Five bytes is a frame with empty DATA: 02, code, LEN, CHK and 03. Anything shorter must
    // leave here, since the lines below read answer[2] and step back two from the end.
    if (answer.size() < 5) {
        ADD_FAILURE() << "no answer";
        return {};
    }
    EXPECT_EQ(answer[1], code);
    EXPECT_EQ(answer.size(), std::size_t(answer[2]) + 5);
    // Cuts the three leading bytes and the trailing CHK and 03: 02 E3 02 05 01 12 03 becomes 05
    // 01. An index into the result is therefore the offset in the frame minus 3.
    return std::vector<uint8_t>(answer.begin() + 3, answer.end() - 2);
}

// One byte that is pinned. Bytes of the answer that no ByteCheck names may hold anything.
struct ByteCheck {
    std::size_t index; // in DATA
    uint8_t value;
};

// One row sends setup in order to a new wall, then probe, and looks only at the answer to probe.
// len is the DATA length, so the whole frame is five bytes longer.
struct AnswerCase {
    const char* name;
    std::vector<Frame> setup; // applied first, answers ignored
    Frame probe;
    uint8_t code;
    std::size_t len;
    std::vector<ByteCheck> bytes;
};

// GoogleTest finds this overload through the namespace of the argument, so it has to stay beside
// the type. Without it a failing case would be printed as a dump of the struct's bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class WallAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(WallAnswerTest, AnswerReflectsState) {
    const AnswerCase& c = GetParam();
    // Each case gets its own wall, so settings from one row cannot leak into the next and the rows
    // may stand in any order.
    WallModel wall(WallOptions{});
    for (const Frame& f : c.setup) {
        // The result is dropped here, so a setup frame the model refuses shows up only as a wrong
        // byte in the probe's answer.
        wall.Handle(f);
    }
    const FrameResult result = wall.Handle(c.probe);
    const std::vector<uint8_t> data = AnswerData(result.Answer, c.code);
    // This has to be fatal: the loop below indexes data without a bounds check, and AnswerData
    // returns an empty vector when there was no usable answer.
    ASSERT_EQ(data.size(), c.len);
    for (const ByteCheck& b : c.bytes) {
        EXPECT_EQ(data[b.index], b.value) << "DATA[" << b.index << "]";
    }
}

// Some setups depend on order. 0xDE alone reads back as status 12, and 0xDD after it turns that
// into 11. The tracking row sends 0xDE first because 0x4B gets no answer while the unit is off PC
// input. Values wider than a byte travel high byte first: 01 23 at DATA 13 and 14 is 0x0123, or
// 291. The 0x86 load is packed without gaps but reads back with some: its third byte, 13, lands at
// DATA 4, and the next, 21, at DATA 7.
const AnswerCase AnswerCases[] = {
    {"AckEchoesIdAndFixedByte", {}, To(7, 0x42), 0x42, 2, {{0, 7}, {1, 0x01}}},
    {"PowerOffShowsInStatus", {To(3, 0x41)}, To(3, 0x87), 0x87, 35, {{0, 3}, {2, 0}}},
    {"PowerOnAgainShowsInStatus", {To(3, 0x41), To(3, 0x40)}, To(3, 0x87), 0x87, 35, {{2, 1}}},
    {"InputPcIsStatusCode12", {To(3, 0xDE, {0x22, 1})}, To(3, 0x87), 0x87, 35, {{3, 12}}},
    {"InputVideoIsStatusCode2", {To(3, 0xE2, {0x11, 1})}, To(3, 0x87), 0x87, 35, {{3, 2}}},
    {"InputDviIsStatusCode11",
     {To(3, 0xDE, {0x11, 1}), To(3, 0xDD, {0x11, 1})},
     To(3, 0x87),
     0x87,
     35,
     {{3, 11}}},
    {"ServiceTogglesShowInStatus",
     {To(2, 0x74), To(2, 0xB4), To(2, 0x62), To(2, 0xD8, {1})},
     To(2, 0x87),
     0x87,
     35,
     {{6, 1}, {7, 1}, {8, 1}, {9, 1}}},
    {"IpSerialWriteShowsInStatus",
     {To(4, 0x76, {0, 0, 0, 0, 0, 1, 2, 3})},
     To(4, 0x87),
     0x87,
     35,
     {{21, 0}, {25, 0}, {26, 1}, {27, 2}, {28, 3}}},
    {"ElapsedResetZeroesDigits",
     {To(5, 0x7B)},
     To(5, 0x87),
     0x87,
     35,
     {{29, 0}, {30, 0}, {31, 0}, {32, 0}, {33, 0}, {34, 0}}},
    {"IpSerialReadCarriesDigits",
     {To(1, 0x76, {9, 8, 7, 6, 5, 4, 3, 2})},
     To(1, 0x75),
     0x75,
     10,
     {{0, 1}, {2, 9}, {5, 6}, {9, 2}}},
    {"PictureOneByteValues",
     {To(2, 0x8A, {77}), To(2, 0x8C, {20}), To(2, 0xDC, {60}), To(2, 0x89, {5}), To(2, 0xAD, {200}),
      To(2, 0xC0, {90})},
     To(2, 0x88),
     0x88,
     54,
     {{0, 2}, {2, 77}, {4, 20}, {8, 200}, {51, 90}, {52, 60}, {53, 5}}},
    {"PictureSixteenBitValueBigEndian",
     {To(2, 0xB5, {0x01, 0x23}), To(2, 0xBA, {0x03, 0xFF})},
     To(2, 0x88),
     0x88,
     54,
     {{13, 0x01}, {14, 0x23}, {23, 0x03}, {24, 0xFF}}},
    {"UserDataLoadInItsOrder",
     {To(6, 0x86, {11,   12,   13,   21,   22,   23,   31,   32,   33, 0x01, 0x02, 0x01, 0x03,
                   0x01, 0x04, 0x02, 0x05, 0x02, 0x06, 0x02, 0x07, 41, 42,   43,   55,   4})},
     To(6, 0x88),
     0x88,
     54,
     {{2, 11},
      {3, 12},
      {4, 13},
      {7, 21},
      {12, 33},
      {13, 0x01},
      {14, 0x02},
      {23, 0x02},
      {24, 0x07},
      {49, 41},
      {51, 43},
      {52, 55},
      {53, 4}}},
    {"FanUncheckIsDontCareInStatus", {To(2, 0xE8, {0})}, To(2, 0x87), 0x87, 35, {{12, '2'}}},
    {"FactoryDataComesBackOnLoad",
     {To(2, 0x8A, {70}), To(2, 0x82), To(2, 0x8A, {20}), To(2, 0x83)},
     To(2, 0x88),
     0x88,
     54,
     {{2, 70}}},
    {"FirmwareDefaultRestoresThePicture",
     {To(2, 0x8A, {70}), To(2, 0x89, {6}), To(2, 0x81)},
     To(2, 0x88),
     0x88,
     54,
     {{2, 50}, {53, 3}}},
    {"TrackingValuesOffsetBy127",
     {To(8, 0xDE, {0x11, 1}), To(8, 0x4C, {77}), To(8, 0x4D, {127}), To(8, 0x4E, {104}),
      To(8, 0x4F, {167})},
     To(8, 0x4B),
     0x4B,
     6,
     {{0, 8}, {2, 77}, {3, 127}, {4, 104}, {5, 167}}},
    {"RegisterReadDeteriorationDefault",
     {},
     Cmd(0x6A, {1, 0x01, 0x04, 0x01, 0x10}),
     0x6A,
     9,
     {{2, 0x04}, {3, 0x01}, {5, 0}, {6, 0}, {7, 0x04}, {8, 0x00}}},
    {"RegisterWriteThenRead",
     {Cmd(0x6A, {1, 0x01, 0x04, 0x00, 0x34, 0, 0, 0x03, 0x00})},
     Cmd(0x6A, {1, 0x01, 0x04, 0x01, 0x34}),
     0x6A,
     9,
     {{2, 0x04}, {3, 0x01}, {4, 0x34}, {7, 0x03}, {8, 0x00}}},
    {"RegisterRunTimeFollowsElapsedReset",
     {To(1, 0x7B)},
     Cmd(0x6A, {1, 0x01, 0x04, 0x01, 0x3C}),
     0x6A,
     9,
     {{5, 0}, {6, 0}, {7, 0}, {8, 0}}},
    {"StartupQueryAnswer", {}, To(5, 0xE3), 0xE3, 2, {{0, 5}, {1, 1}}},
    // Converter, channel byte 1 = DVIC1, 0 = DVIC2.
    {"ConverterStatusAfterSettings",
     {ToConverter(0x95, 0, 2), ToConverter(0xA5, 0), ToConverter(0xA2, 0, 16),
      ToConverter(0x98, 0, 3), ToConverter(0x5C, 0, 1), ToConverter(0x6B, 0)},
     ToConverter(0x87, 0),
     0x87,
     23,
     // frame offsets 5, 7, 9, 10, 17, 18 are DATA 2, 4, 6, 7, 14, 15
     {{0, 101}, {2, 2}, {4, 17}, {6, 2}, {7, 3}, {14, 2}, {15, 1}}},
    {"ConverterChannelsAreSeparate",
     {ToConverter(0x95, 0, 2)},
     ToConverter(0x87, 1),
     0x87,
     23,
     {{6, 1}}},
    {"ConverterPipData",
     {ToConverter(0x98, 1, 2), ToConverter(0x5D, 1, 40), ToConverter(0x5E, 1, 60),
      ToConverter(0xA0, 1, 4)},
     ToConverter(0x5F, 1),
     0x5F,
     7,
     {{2, 2}, {3, 40}, {4, 60}, {5, 4}}},
    {"ConverterPattern",
     {ToConverter(0x96, 1, 3), ToConverter(0x6B, 1)},
     ToConverter(0x60, 1),
     0x60,
     4,
     {{2, 3}, {3, 2}}},
    {"ConverterTracking",
     {ToConverter(0x4C, 1, 0x4D), ToConverter(0x4F, 1, 0xA7)},
     ToConverter(0x4B, 1),
     0x4B,
     6,
     {{0, 101}, {2, 0x4D}, {3, 0x7F}, {5, 0xA7}}},
    {"ConverterAutoTrackingFindsValues",
     {ToConverter(0x4C, 1, 0x4D), ToConverter(0x4D, 1, 0x80), ToConverter(0x4A, 1)},
     ToConverter(0x4B, 1),
     0x4B,
     6,
     {{2, 0x7F}, {3, 0x7F + 31}, {4, 0x7F}, {5, 0x7F}}},
    {"ConverterTotalPictureData",
     {ToConverter(0x8F, 1, 70), ToConverter(0x91, 1, 28), ToConverter(0x93, 1, 90)},
     ToConverter(0x88, 1),
     0x88,
     7,
     {{2, 70}, {4, 28}, {6, 90}}},
    {"ConverterAckEchoesValue", {}, ToConverter(0x95, 1, 2), 0x95, 3, {{0, 101}, {1, 1}, {2, 2}}},
};

// The lambda turns the name field into part of the test name, so names must be unique within a
// table and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Wall, WallAnswerTest, ::testing::ValuesIn(AnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WallModelTest, StartupAnswerFollowsOption) {
    // The worked example of the codec: unit 5, DATA 05 01 travels with CHK 0x12.
    WallModel wall(WallOptions{});
    // Compares the whole frame, so CHK is pinned here too; AnswerData would cut it off.
    EXPECT_EQ(wall.Handle(To(5, 0xE3)).Answer, (Frame{0x02, 0xE3, 0x02, 0x05, 0x01, 0x12, 0x03}));

    WallOptions quiet;
    // The option is what the second DATA byte reports: 1 with default options, as above, and 0
    // here. The first byte still carries the unit ID.
    quiet.StartupAnswer = 0;
    WallModel other(quiet);
    EXPECT_EQ(AnswerData(other.Handle(To(5, 0xE3)).Answer, 0xE3)[1], 0);
}

// A saved design as the console writes it, with a foreign section that uses
// the same key names and a unit outside the 2 x 1 wall.
constexpr const char* SavedDesign = "[Config]\nXnum=2\nYnum=1\n"
                                    "[Other]\n001EL=2\n"
                                    "[SELO]\nES=221\n001EL=1\n001ER=33\n001EP=2\n"
                                    "002EL=2\n009EL=2\n";

// 001EL, 001ER and 001EP end up as State, Layout and Position of unit 1. The file holds decimal
// numbers, so 001ER=33 is layout 0x21. The entry for unit 9 is no error, although the wall has
// only two units.
TEST(WallModelTest, StartsInTheStateOfASavedDesign) {
    const DesignPresets presets = ReadDesignPresets(SavedDesign);
    ASSERT_EQ(presets.Error, "");
    WallOptions options;
    options.Xnum = 2;
    options.Ynum = 1;
    options.Presets = presets.Units;
    WallModel wall(options);
    // Unit returns a pointer, so a missing unit has to end the test before the lines below
    // dereference it.
    ASSERT_NE(wall.Unit(1), nullptr);
    EXPECT_EQ(wall.Unit(1)->State, 1);
    EXPECT_EQ(wall.Unit(1)->Layout, 0x21);
    EXPECT_EQ(wall.Unit(1)->Position, 2);
    // Only what the file names changes; the rest keeps the defaults.
    EXPECT_EQ(wall.Unit(2)->State, 2);
    // Compared with a fresh UnitState rather than a number, so the test still holds if the
    // defaults change.
    EXPECT_EQ(wall.Unit(2)->Layout, UnitState{}.Layout);
    EXPECT_EQ(wall.Unit(2)->Position, UnitState{}.Position);
}

TEST(WallModelTest, DesignValueThatIsNoByteIsRefusedWithItsLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"[SELO]\n001EL=256\n", "line 2: 001EL is not 0..255"},
        {"[SELO]\n\n002ER=-1\n", "line 3: 002ER is not 0..255"},
        {"[SELO]\n003EP=\"1\n", "line 2: 003EP is not 0..255"},
        {"[Other]\n001EL=x\n[SELO]\n001MS=x\n", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadDesignPresets(c.text).Error, c.error) << c.text;
    }
}

// The options belong to the case because the test builds two walls from them, one that gets the
// frame and one that does not.
struct SilenceCase {
    const char* name;
    WallOptions options;
    Frame frame;
};

void PrintTo(const SilenceCase& c, std::ostream* os) {
    *os << c.name;
}

// Default options apart from the units that stay silent; an empty set leaves every unit listening.
WallOptions WithSilent(std::set<int> ids) {
    WallOptions o;
    o.SilentIds = std::move(ids);
    return o;
}

class WallSilenceTest : public ::testing::TestWithParam<SilenceCase> {};

// Frames that must get no answer at all, and must not change the wall.
TEST_P(WallSilenceTest, NoAnswerNoChange) {
    const SilenceCase& c = GetParam();
    WallModel wall(c.options);
    // Never handed a frame, this twin shows what an unchanged wall looks like, so the test needs
    // no list of default values.
    WallModel untouched(c.options);
    const FrameResult result = wall.Handle(c.frame);
    EXPECT_TRUE(result.Answer.empty());
    // Silence applies to the serial line only: the model still returns a text line for a frame it
    // does not answer.
    EXPECT_FALSE(result.Line.empty());
    // Goes through every unit, not just the addressed one, so a frame that changes a neighbour by
    // mistake fails too.
    for (int id = 1; id <= wall.UnitCount(); ++id) {
        EXPECT_EQ(wall.Unit(id)->Power, untouched.Unit(id)->Power);
        EXPECT_EQ(wall.Unit(id)->State, untouched.Unit(id)->State);
        EXPECT_EQ(wall.Unit(id)->Picture, untouched.Unit(id)->Picture);
    }
    EXPECT_EQ(wall.Channel(1)->OutputResolution, untouched.Channel(1)->OutputResolution);
}

// The default wall is 4 x 3, so 13 is the first ID outside it. Converter ID 102 would be converter
// 2, and channel bytes other than 0 and 1 are unknown. Output code 16 is accepted in AnswerCases,
// while 0 and 19 must be ignored here.
std::vector<SilenceCase> SilenceCases() {
    return {
        {"SilentUnitStatus", WithSilent({3}), To(3, 0x87)},
        {"SilentUnitPower", WithSilent({3}), To(3, 0x41)},
        {"SilentUnitGamma", WithSilent({2, 3}), To(3, 0x89, {5})},
        {"UnitOutsideWall", WithSilent({}), To(13, 0x41)},
        {"TrackingReadOffPcInput", WithSilent({}), To(1, 0x4B)},
        {"GammaWithoutValue", WithSilent({}), To(1, 0x89)},
        {"InputFrameWithoutPosition", WithSilent({}), To(1, 0xDE, {0x11})},
        {"UnknownCommand", WithSilent({}), To(1, 0x99)},
        {"OtherConverterId", WithSilent({}), Cmd(0x87, {102, 1})},
        {"ConverterUnknownChannel", WithSilent({}), Cmd(0x87, {101, 2})},
        {"ConverterOutputCodeOutsideTable", WithSilent({}), ToConverter(0xA2, 1, 19)},
        {"ConverterOutputCodeZero", WithSilent({}), ToConverter(0xA2, 1, 0)},
        {"ConverterValueMissing", WithSilent({}), ToConverter(0xA2, 1)},
    };
}

INSTANTIATE_TEST_SUITE_P(Wall, WallSilenceTest, ::testing::ValuesIn(SilenceCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WallModelTest, BroadcastAppliesToEveryUnitWithoutAnswer) {
    WallModel wall(WithSilent({4}));
    // ID 0 addresses all units, and the values follow it directly: 00 04 sets gamma 4.
    EXPECT_TRUE(wall.Handle(Cmd(0x41, {0x00})).Answer.empty());
    EXPECT_TRUE(wall.Handle(Cmd(0x89, {0x00, 0x04})).Answer.empty());
    EXPECT_TRUE(wall.Handle(Cmd(0xD8, {0x00, 0x01})).Answer.empty());
    for (int id = 1; id <= wall.UnitCount(); ++id) {
        const UnitState& unit = *wall.Unit(id);
        // Unit 4 is silent, and a silent unit misses broadcasts as well. It must still be powered,
        // with the default gamma and fan mode 0, while the other units have changed.
        const bool listening = id != 4;
        EXPECT_EQ(unit.Power, !listening) << "unit " << id;
        EXPECT_EQ(unit.Picture.LcdGamma, listening ? 4 : PictureValues{}.LcdGamma) << "unit " << id;
        EXPECT_EQ(unit.FanMode, listening ? 1 : 0) << "unit " << id;
    }
    // The status a unit then gives back says what the broadcast set.
    EXPECT_EQ(AnswerData(wall.Handle(To(2, 0x87)).Answer, 0x87)[2], 0);
}

TEST(WallModelTest, BroadcastModeRegisterWrite) {
    WallModel wall(WallOptions{});
    // After the broadcast 00 come 04, then 00 for a write (a read has 01 there), the register
    // number 00 and four value bytes, high byte first: 00 00 00 12 is stored as 0x12.
    EXPECT_TRUE(
        wall.Handle(Cmd(0x6A, {0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12})).Answer.empty());
    // Units 1 and 12 are the first and last of the default wall.
    EXPECT_EQ(wall.Unit(1)->Registers[0x00], 0x12u);
    EXPECT_EQ(wall.Unit(12)->Registers[0x00], 0x12u);
}

// members lists every unit the frame may touch. The test requires all other units to keep state 0
// and layout 0x11, so a forgotten member makes the case fail.
struct GroupCase {
    const char* name;
    Frame frame;
    uint8_t state;
    uint8_t layout;
    std::vector<std::pair<int, uint8_t>> members; // ID, position
};

void PrintTo(const GroupCase& c, std::ostream* os) {
    *os << c.name;
}

class WallGroupTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(WallGroupTest, GroupFrameSetsOnlyItsUnits) {
    const GroupCase& c = GetParam();
    WallModel wall(WallOptions{}); // 4 x 3
    EXPECT_TRUE(wall.Handle(c.frame).Answer.empty());
    for (int id = 1; id <= wall.UnitCount(); ++id) {
        const UnitState& unit = *wall.Unit(id);
        // Stays empty for a unit outside the group, which selects the untouched checks below.
        std::optional<uint8_t> position;
        for (const auto& [member, pos] : c.members) {
            if (member == id) {
                position = pos;
            }
        }
        if (position) {
            EXPECT_EQ(unit.State, c.state) << "unit " << id;
            EXPECT_EQ(unit.Layout, c.layout) << "unit " << id;
            EXPECT_EQ(unit.Position, *position) << "unit " << id;
        } else {
            EXPECT_EQ(unit.State, 0) << "unit " << id;
            EXPECT_EQ(unit.Layout, 0x11) << "unit " << id;
        }
    }
}

// The high digit of the layout is the group's width and the low digit its height; the byte after
// it is the top left unit. Positions count row by row. On a wall 4 wide, 0x22 from unit 2 covers
// 2, 3, 6 and 7 as positions 1 to 4. Cells off the wall are left out but keep their number: from
// unit 4, positions 2 and 4 fall past the right edge, so unit 8 has position 3, not 2.
const GroupCase GroupCases[] = {
    {"TwoByTwoFromUnit2", Cmd(0xDE, {0x00, 0x22, 2, 4}), 1, 0x22, {{2, 1}, {3, 2}, {6, 3}, {7, 4}}},
    {"VideoRow", Cmd(0xE2, {0x00, 0x31, 5, 4}), 2, 0x31, {{5, 1}, {6, 2}, {7, 3}}},
    // A group reaching past the right edge or the bottom keeps to the wall.
    {"PastRightEdgeDoesNotWrap", Cmd(0xDE, {0x00, 0x22, 4, 4}), 1, 0x22, {{4, 1}, {8, 3}}},
    {"PastBottom", Cmd(0xDE, {0x00, 0x23, 6, 4}), 1, 0x23, {{6, 1}, {7, 2}, {10, 3}, {11, 4}}},
    {"WholeWall",
     Cmd(0xDE, {0x00, 0x11, 0, 1}),
     1,
     0x11,
     {{1, 1},
      {2, 1},
      {3, 1},
      {4, 1},
      {5, 1},
      {6, 1},
      {7, 1},
      {8, 1},
      {9, 1},
      {10, 1},
      {11, 1},
      {12, 1}}},
};

INSTANTIATE_TEST_SUITE_P(Wall, WallGroupTest, ::testing::ValuesIn(GroupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WallModelTest, WallSizeLimits) {
    // 10 x 10 gives exactly 100 units and just fits, while 15 x 7 gives 105. 16 x 1 has only 16
    // units, so it is refused for its width, not its count.
    struct SizeCase {
        int x, y;
        bool ok;
    };
    // Unit IDs above 100 would collide with the converter's addresses 101..109.
    for (const SizeCase& c : {SizeCase{4, 3, true}, SizeCase{10, 10, true}, SizeCase{15, 7, false},
                              SizeCase{0, 3, false}, SizeCase{16, 1, false}}) {
        WallOptions o;
        o.Xnum = c.x;
        o.Ynum = c.y;
        // CheckWallOptions returns a message, and an empty one means the size is accepted.
        EXPECT_EQ(CheckWallOptions(o).empty(), c.ok) << c.x << "x" << c.y;
    }
}

// Parser: frames arrive in pieces and among garbage.
struct ParseCase {
    const char* name;
    // Each piece is one Push, as if it were one read from the line; frames is what all pushes
    // together must give, in order.
    std::vector<std::vector<uint8_t>> pieces;
    std::vector<Frame> frames;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandParserTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandParserTest, CutsFrames) {
    const ParseCase& c = GetParam();
    // One parser serves all pieces, because the start of a split frame has to be remembered
    // between calls to Push.
    CommandFrameParser parser;
    std::vector<Frame> got;
    for (const auto& piece : c.pieces) {
        // A single Push can complete several frames or none: in SplitInTwoWithNextFrame the first
        // piece yields nothing and the second yields two.
        for (Frame& f : parser.Push(piece.data(), piece.size())) {
            got.push_back(std::move(f));
        }
    }
    EXPECT_EQ(got, c.frames);
}

// These two must stay above ParseCases, which copies them while it is initialised; objects in one
// source file are initialised from top to bottom.
const Frame Info1{0x02, 0x42, 0x02, 0x01, 0x01, 0x03};
const Frame Gamma2{0x02, 0x89, 0x03, 0x02, 0x01, 0x05, 0x03};

// In BrokenFrameThenValid, LEN 2 puts the end at offset 5, where 04 stands instead of 03, so that
// start is given up and the next frame is found. A LEN of F0 or 00 is rejected at once rather than
// waited for, which is why Info1 in the following piece comes out without a Resync.
const ParseCase ParseCases[] = {
    {"Whole", {Info1}, {Info1}},
    {"ByteByByte", {{0x02}, {0x42}, {0x02}, {0x01}, {0x01}, {0x03}}, {Info1}},
    {"SplitInTwoWithNextFrame",
     {{0x02, 0x42, 0x02}, {0x01, 0x01, 0x03, 0x02, 0x89, 0x03, 0x02, 0x01, 0x05, 0x03}},
     {Info1, Gamma2}},
    {"GarbageBefore", {{0x55, 0x66, 0x00, 0x03, 0x02, 0x42, 0x02, 0x01, 0x01, 0x03}}, {Info1}},
    {"StxWithLowCommandByte", {{0x02, 0x17, 0x02, 0x42, 0x02, 0x01, 0x01, 0x03}}, {Info1}},
    // 03 inside DATA is data: LEN alone says where ETX is.
    {"EtxByteInsideData",
     {{0x02, 0x89, 0x03, 0x03, 0x01, 0x03, 0x03}},
     {{0x02, 0x89, 0x03, 0x03, 0x01, 0x03, 0x03}}},
    {"BrokenFrameThenValid",
     {{0x02, 0x42, 0x02, 0x01, 0x01, 0x04, 0x02, 0x42, 0x02, 0x01, 0x01, 0x03}},
     {Info1}},
    {"OversizedLenIsGarbage", {{0x02, 0x42, 0xF0}, Info1}, {Info1}},
    {"ZeroLenIsGarbage", {{0x02, 0x42, 0x00, 0x03}, Info1}, {Info1}},
};

INSTANTIATE_TEST_SUITE_P(Wall, CommandParserTest, ::testing::ValuesIn(ParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandParserResyncTest, StuckStartByteReleasesFrameBehindIt) {
    // A start byte whose LEN promises more bytes than ever come would hide
    // the complete frame behind it until the line has been quiet.
    CommandFrameParser parser;
    // LEN 0x10 is plausible, so the parser waits for 16 + 4 = 20 bytes. With Info1 behind the
    // false start only 9 have come.
    std::vector<uint8_t> bytes{0x02, 0x42, 0x10};
    bytes.insert(bytes.end(), Info1.begin(), Info1.end());
    EXPECT_TRUE(parser.Push(bytes.data(), bytes.size()).empty());
    EXPECT_EQ(parser.Pending(), bytes.size());
    // Resync gives up the stuck start and cuts what is left again, which frees Info1. The three
    // bytes 02 42 10 are then counted as skipped, and nothing stays pending.
    EXPECT_EQ(parser.Resync(), std::vector<Frame>{Info1});
    EXPECT_EQ(parser.Pending(), 0u);
    EXPECT_EQ(parser.TakeSkipped(), 3u);
}

// The simulator keeps its own list of the converter codes that carry a value.
// Code for code it must agree with the console's table: a frame without the
// value its code needs is refused, a frame whose code needs none is not.
TEST(WallModelTest, ConverterCodesTakeAValueAsTheConsoleSendsThem) {
    // Runs over the console's own table, so a row added there is checked without a change here.
    for (const ConverterCommand& row : ConverterCommandTable()) {
        WallModel wall(WallOptions{});
        // No row gets a value, whether its code needs one or not; the refusal alone tells the two
        // kinds apart.
        const FrameResult result = wall.Handle(ToConverter(row.code, 1));
        // The refusal is recognised by its wording, so changing that phrase in the model means
        // changing it here as well.
        const bool refused = result.Line.find("without its value") != std::string::npos;
        // A null row.value marks a code that takes no value.
        EXPECT_EQ(refused, row.value != nullptr) << row.name << ": " << result.Line;
    }
}

} // namespace
} // namespace novu::wallsim
