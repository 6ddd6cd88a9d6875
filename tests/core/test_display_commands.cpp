// The frame builder on its own, byte for byte: every frame shape in its
// addressed and broadcast form, and the value each takes from the state.
#include <gtest/gtest.h>

#include <ostream>

#include "engine/DisplayCommands.h"

using namespace novu;

namespace {

using Bytes = std::vector<uint8_t>;

// `input` changes the frame of the Lcd::Input rows; the others pass 0. `frame` ends where the
// built frame's length ends, so a row fixes the length as well as the bytes.
struct FrameCase {
    const char* name;
    uint8_t code;
    bool broadcast;
    int input;
    Bytes frame; // the first TxLength bytes
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages;
// without it a failing row would be shown as a raw dump of the struct's memory.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

// Distinct values in every field a frame can carry, so that a frame shows
// which field it took.
SessionState Filled() {
    SessionState s;
    s.CurrentPDPID = 7;
    // Sent as the value plus 127: -50 becomes 77, which is the 0x4D of TrackingOffsetBy127.
    s.LcdTrackFrequency = -50;
    s.LcdTrackPixelStart = 128; // 255: the offset wraps into one byte
    s.FanCheckSelect = 1;
    s.LcdGamma = 0x0102;
    // Needs more than eight bits, so the 0xA3 in the brightness rows shows that the high part is
    // dropped instead of the value being clamped to 0xFF.
    s.UserBrightness = 0x1A3;
    s.WbOffsetB = 0x36;
    s.RgbGainR = 0x0123;
    s.RgbOffsetB = 0xFEDC;
    s.VideoColor = 0x43;
    s.UserDimming = 0x24;
    s.IpSerial = {9, 8, 7, 6, 5, 4, 3, 2};
    // Differs from the expected frame in two places: byte 4 goes from 0 to 1, and the 0xEE at
    // index 9 is overwritten by the closing 3. The address 4 is not the selected unit 7, so the
    // row shows that the stored address survives.
    s.BicFrame = {2, 0x6A, 6, 4, 0, 0x10, 0x20, 0x30, 0x40, 0xEE};
    return s;
}

// The third byte counts what lies between itself and the closing 3. Addressed, 0x42 carries 7 and
// 1, so the count is 2; broadcast, it carries just the 0, so the count is 1, because the 1 after
// the address is left out as well. The two rows that only start a frame keep a zero count and have
// no closing 3.
const FrameCase Cases[] = {
    {"PlainAddressed", Lcd::Information, false, 0, {2, 0x42, 2, 7, 1, 3}},
    {"PlainBroadcast", Lcd::Information, true, 0, {2, 0x42, 1, 0, 3}},
    {"TrackingOffsetBy127", Lcd::TrackingFrequency, false, 0, {2, 0x4C, 3, 7, 1, 0x4D, 3}},
    {"TrackingOffsetWraps", Lcd::TrackingPixelStart, false, 0, {2, 0x4F, 3, 7, 1, 0xFF, 3}},
    {"FanAutoSendsD8Zero", Lcd::FanAuto, false, 0, {2, 0xD8, 3, 7, 1, 0, 3}},
    {"FanFullSendsD8One", Lcd::FanFull, true, 0, {2, 0xD8, 2, 0, 1, 3}},
    {"FanCheckSendsE8One", Lcd::FanCheck, false, 0, {2, 0xE8, 3, 7, 1, 1, 3}},
    {"ByteTakesTheLowByte", Lcd::Brightness, false, 0, {2, 0x8A, 3, 7, 1, 0xA3, 3}},
    {"ByteBroadcast", Lcd::Brightness, true, 0, {2, 0x8A, 2, 0, 0xA3, 3}},
    {"GammaLowByte", Lcd::Gamma, false, 0, {2, 0x89, 3, 7, 1, 0x02, 3}},
    {"WhiteBalanceOffset", Lcd::WbOffsetB, false, 0, {2, 0xB2, 3, 7, 1, 0x36, 3}},
    {"VideoColour", Lcd::VideoColour, false, 0, {2, 0xC0, 3, 7, 1, 0x43, 3}},
    {"WordHighByteFirst", Lcd::RgbGainR, false, 0, {2, 0xB5, 4, 7, 1, 0x01, 0x23, 3}},
    {"WordFullRange", Lcd::RgbOffsetB, false, 0, {2, 0xBA, 4, 7, 1, 0xFE, 0xDC, 3}},
    {"BicPatternSendsTheSameFrame", Lcd::BicPatternScreen, false, 0, {2, 0x5B, 2, 7, 1, 3}},
    {"InputDvi1", Lcd::Input, false, InputDvi1, {2, 0xDD, 4, 7, 1, 0x11, 1, 3}},
    {"InputPc", Lcd::Input, false, InputDvi2, {2, 0xDE, 4, 7, 1, 0x11, 1, 3}},
    {"InputVideo", Lcd::Input, false, InputVideo, {2, 0xE2, 4, 7, 1, 0x11, 1, 3}},
    {"InputOtherMeansPc", Lcd::Input, false, 9, {2, 0xDE, 4, 7, 1, 0x11, 1, 3}},
    {"BicFrameWithItsOwnAddress",
     Lcd::Bic,
     false,
     0,
     {2, 0x6A, 6, 4, 1, 0x10, 0x20, 0x30, 0x40, 3}},
    {"IpSerialDigits",
     Lcd::IpSerialWrite,
     false,
     0,
     {2, 0x76, 0x0A, 7, 1, 9, 8, 7, 6, 5, 4, 3, 2, 3}},
    {"LayoutOnlyStartsTheFrame", Lcd::Layout, false, 0, {2, 0x50, 0, 7, 0, 0, 0, 0}},
    {"FrameListOnlyStartsTheFrame",
     Lcd::FrameList,
     false,
     0,
     {2, 0xFF, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

class BuildFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(BuildFrame, BytesAndLength) {
    const FrameCase& c = GetParam();
    const DisplayCommand* command = FindDisplayCommand(c.code);
    ASSERT_NE(command, nullptr);
    const DisplayFrame frame = BuildDisplayFrame(*command, Filled(), c.broadcast, c.input);
    EXPECT_EQ(Bytes(frame.bytes.begin(), frame.bytes.begin() + frame.length), c.frame);
    // Nothing is left past the frame for a later, shorter command to carry.
    EXPECT_TRUE(std::all_of(frame.bytes.begin() + frame.length, frame.bytes.end(),
                            [](uint8_t b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Shapes, BuildFrame, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The parameterised suite is instantiated as "Shapes/BuildFrame", so this plain test can use the
// bare suite name beside it.
TEST(BuildFrame, UserDataCarriesTheValuesInTheirOrder) {
    SessionState s;
    s.CurrentPDPID = 3;
    // The nine fields get 0x10 to 0x18 in list order, which is also their order in the frame, so
    // two swapped fields would show as swapped numbers.
    uint16_t v = 0x10;
    for (uint16_t* field : {&s.UserBrightness, &s.UserContrast, &s.UserSharpness, &s.WbGainR,
                            &s.WbGainG, &s.WbGainB, &s.WbOffsetR, &s.WbOffsetG, &s.WbOffsetB}) {
        *field = v++;
    }
    s.RgbGainR = 0x0A01;
    s.RgbGainG = 0x0A02;
    s.RgbGainB = 0x0A03;
    s.RgbOffsetR = 0x0B01;
    s.RgbOffsetG = 0x0B02;
    s.RgbOffsetB = 0x0B03;
    s.VideoBrightness = 0x21;
    s.VideoContrast = 0x22;
    s.VideoColor = 0x23;
    s.UserDimming = 0x24;
    s.LcdGamma = 0x25;
    const DisplayFrame frame =
        BuildDisplayFrame(*FindDisplayCommand(Lcd::UserDataLoad), s, false, 0);
    // The count 0x1C is 28: the address and the 1, nine single bytes, six words of two bytes and
    // five more single bytes.
    const Bytes expected = {2,    0x86, 0x1C, 3,    1,    0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                            0x16, 0x17, 0x18, 0x0A, 0x01, 0x0A, 0x02, 0x0A, 0x03, 0x0B, 0x01,
                            0x0B, 0x02, 0x0B, 0x03, 0x21, 0x22, 0x23, 0x24, 0x25, 3};
    EXPECT_EQ(Bytes(frame.bytes.begin(), frame.bytes.begin() + frame.length), expected);
}

TEST(DisplayCommandTable, PatternsFollowBicModeOthersDoNot) {
    SessionState s;
    const struct {
        uint8_t code;
        int normal, bicMode;
    } rows[] = {
        {Lcd::PatternRed, TimerId::Stepped, TimerId::Pattern},
        {Lcd::Bic, TimerId::Stepped, TimerId::Single},
        {Lcd::BicPatternRed, TimerId::Pattern, TimerId::Pattern},
        {Lcd::Information, TimerId::Stepped, TimerId::Stepped},
    };
    for (const auto& row : rows) {
        const DisplayCommand& command = *FindDisplayCommand(row.code);
        s.BicMode = 0;
        EXPECT_EQ(SequenceOf(command, s), row.normal) << int(row.code);
        s.BicMode = 1;
        EXPECT_EQ(SequenceOf(command, s), row.bicMode) << int(row.code);
    }
}

TEST(DisplayCommandTable, CodesOutsideTheTableHaveNoRow) {
    // 0xD8 and 0xDD do appear in frames, for the fan and the DVI 1 input, but they are wire codes
    // and not codes a command is looked up by.
    for (const uint8_t code : {0x00, 0x43, 0x51, 0xE3, 0xD8, 0xDD, 0xF9}) {
        EXPECT_EQ(FindDisplayCommand(code), nullptr) << int(code);
    }
}

} // namespace
