// Converter frames: every command code with its value byte, and the refusals.
#include <gtest/gtest.h>

#include "VirtualHost.h"

using namespace novu;
using namespace novu::test;

namespace {

// Issues single command codes through ProtocolFuncToDVI and checks the frame bytes, the send time
// and the session state left behind. Each test builds its own Bench, sets fields of b.s before the
// call, then either reads TxFrame at once or runs the timers and reads b.lan.sent. That split
// matters: the frame is built during the call, but it goes out only when a timer fires.
struct DviCase {
    uint8_t code;
    int value; // -1: a 6-byte frame
};

// The picture and PIP numbers differ from one another, so a code that picks up the wrong field
// fails its row.
void FillConverter(SessionState& s) {
    // Goes out as 100 + 9 = 109, the fourth byte of the expected frame.
    s.ConverterId = 9;
    s.ConverterChannel = 0;
    s.ConverterValue = 1; // " 4:3" in the aspect list
    s.ConverterTrackFrequency = -50;
    s.ConverterTrackPhase = 0;
    s.ConverterTrackLineStart = 10;
    s.ConverterTrackPixelStart = -1;
    s.PipHPosition = 33;
    s.PipVPosition = 100;
    s.ConverterBrightness = 0x150; // low byte 0x50 goes out
    s.ConverterContrast = 51;
    s.ConverterSharpness = 28;
    s.ConverterColor = 52;
    s.ConverterTint = 90;
}

// The cast keeps the uint8_t from being printed as a character.
void PrintTo(const DviCase& c, std::ostream* os) {
    *os << "code 0x" << std::hex << int(c.code);
}

class DviTable : public ::testing::TestWithParam<DviCase> {};

} // namespace

TEST_P(DviTable, FrameCarriesIdChannelAndValue) {
    const auto& c = GetParam();
    Bench b;
    FillConverter(b.s);
    b.engine.ProtocolFuncToDVI(c.code);
    b.timers.Advance(10);
    ASSERT_EQ(b.lan.sent.size(), 1u);
    // The third byte counts the ID, the channel and the value if there is one: 2 without a value,
    // 3 with it. A negative marker cannot clash with a real value byte.
    Bytes expected =
        c.value < 0 ? B({2, c.code, 2, 109, 0, 3}) : B({2, c.code, 3, 109, 0, c.value, 3});
    EXPECT_EQ(b.lan.sent[0].bytes, expected);
    EXPECT_EQ(b.lan.sent[0].at, 10);
}

INSTANTIATE_TEST_SUITE_P(
    EveryCode, DviTable,
    ::testing::Values(DviCase{0x42, -1}, DviCase{0x43, -1}, DviCase{0x4A, -1}, DviCase{0x4B, -1},
                      DviCase{0x4C, 0x4D}, DviCase{0x4D, 0x7F}, DviCase{0x4E, 137},
                      DviCase{0x4F, 126}, DviCase{0x50, 2}, DviCase{0x5C, 2}, DviCase{0x5D, 33},
                      DviCase{0x5E, 100}, DviCase{0x5F, -1}, DviCase{0x60, -1}, DviCase{0x6B, -1},
                      DviCase{0x6C, -1}, DviCase{0x6E, -1}, DviCase{0x6F, -1}, DviCase{0x70, -1},
                      DviCase{0x71, -1}, DviCase{0x72, -1}, DviCase{0x80, -1}, DviCase{0x87, -1},
                      DviCase{0x88, -1}, DviCase{0x8F, 0x50}, DviCase{0x90, 51}, DviCase{0x91, 28},
                      DviCase{0x92, 52}, DviCase{0x93, 90}, DviCase{0x94, 2}, DviCase{0x95, 2},
                      DviCase{0x96, 2}, DviCase{0x97, -1}, DviCase{0x98, 2}, DviCase{0x99, 2},
                      DviCase{0x9A, 2}, DviCase{0xA0, 2}, DviCase{0xA2, 1}, DviCase{0xA4, -1},
                      DviCase{0xA5, -1}, DviCase{0xA6, -1}, DviCase{0xA7, -1}, DviCase{0xA8, -1},
                      DviCase{0xAA, -1}, DviCase{0xAB, -1}),
    [](const auto& info) {
        // Names such as code_A2 must be unique for gtest, so a code may stand in the table only
        // once.
        char name[16];
        std::snprintf(name, sizeof name, "code_%02X", info.param.code);
        return std::string(name);
    });

TEST(ConverterCommands, OsdUpOnConverterOneChannelOne) {
    Bench b;
    b.engine.ProtocolFuncToDVI(0x6E);
    EXPECT_EQ(Bytes(b.s.TxFrame.begin(), b.s.TxFrame.begin() + b.s.TxLength),
              B({2, 0x6E, 2, 0x65, 1, 3}));
    EXPECT_TRUE(b.timers.Armed(TimerId::ConverterCh1));
}

TEST(ConverterCommands, OutputResolutionIsSentWithoutOffset) {
    Bench b;
    b.s.ConverterValue = 16; // 1706 x 960
    b.engine.ProtocolFuncToDVI(0xA2);
    // Index 5 comes after start byte, code, length, ID and channel, so it is the value: 16 stays
    // 0x10.
    EXPECT_EQ(b.s.TxFrame[5], 0x10);
}

TEST(ConverterCommands, RefusalsSendNothing) {
    struct Case {
        uint8_t code;
        int connected;
        std::vector<std::string> boxes;
    };
    // Three kinds of refusal: a code with its own message box, a code whose box names the
    // function, and a code that is otherwise sent but finds no connection and stays silent.
    const std::vector<Case> cases = {
        {0xA9, 1, {"mcDCInputSelectDVD"}},
        {0x44, 1, {"ProtocolFuncToDVI()"}},
        {0x6E, 0, {}},
    };
    for (const auto& c : cases) {
        Bench b;
        b.s.Connected = c.connected;
        b.engine.ProtocolFuncToDVI(c.code);
        // Runs out the timers, so a send that was only delayed would show up too.
        b.timers.RunToIdle();
        EXPECT_TRUE(b.lan.sent.empty()) << int(c.code);
        EXPECT_EQ(b.ui.boxes, c.boxes) << int(c.code);
        // Nothing is left marked as running with no end step to come.
        EXPECT_EQ(b.s.SequenceActive, 0) << int(c.code);
        EXPECT_EQ(b.s.CommandActive, 0) << int(c.code);
    }
}

TEST(ConverterCommands, ClearsTheAnswerBufferAndCounters) {
    Bench b;
    b.s.RxFrame.fill(0x5A);
    b.s.RtyNum = 7;
    b.s.DelayTime = 120;
    b.engine.ProtocolFuncToDVI(0x87);
    EXPECT_EQ(b.s.RxFrame[0], 0);
    EXPECT_EQ(b.s.RxFrame[254], 0);
    EXPECT_EQ(b.s.RetryLeft, 7);
    EXPECT_EQ(b.s.StepDelay, 120);
    EXPECT_EQ(b.s.SequenceActive, 1);
    EXPECT_EQ(b.s.ProtocolBusy, 0); // converter commands have no busy indication
}

TEST(ConverterCommands, NewCommandOnAnotherChannelReplacesTheRunningOne) {
    // The window's pages start a read while an earlier command still resends,
    // and the operator may have changed the channel in between.
    Bench b;
    b.s.RtyNum = 3;
    b.wallSilent = true;
    b.s.ConverterChannel = 1;
    b.engine.ProtocolFuncToDVI(0x87);
    b.timers.Advance(70);
    const std::size_t before = b.lan.sent.size();
    ASSERT_EQ(before, 2u);
    b.s.ConverterChannel = 2;
    b.engine.ProtocolFuncToDVI(0x6E);
    // The new command begins on channel 0. The old channel 1 timer has to be stopped, or it could
    // fire in the middle of the new sequence.
    EXPECT_FALSE(b.timers.Armed(TimerId::ConverterCh1));
    b.timers.RunToIdle();
    std::vector<int> channels;
    for (std::size_t i = before; i < b.lan.sent.size(); ++i) {
        EXPECT_EQ(b.lan.sent[i].bytes[1], 0x6E);
        channels.push_back(b.lan.sent[i].bytes[4]);
    }
    // Channel 2 addresses both channels in turn: three sends to 0, then three to 1, as RtyNum is
    // 3.
    EXPECT_EQ(channels, (std::vector<int>{0, 0, 0, 1, 1, 1}));
}
