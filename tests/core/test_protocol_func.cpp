// The command table: every code in every command mode, as one table.
#include <gtest/gtest.h>

#include <algorithm>

#include "VirtualHost.h"

using namespace novu;
using namespace novu::test;

namespace {

constexpr int Same = -1; // broadcast mode uses the addressed frame and sequence

// One row ties the code handed to ProtocolFunc to the frame expected in TxFrame and to the timer
// id that must be armed to send it. The wire code in byte 1 may differ from the row's code: 0x54
// and 0x56 both go out as 0xD8, with value 0 or 1.
struct CommandCase {
    uint8_t code;
    Bytes addressed; // with unit 5 selected
    int sequence;
    Bytes broadcast; // empty: Same
    // Virtual milliseconds after a direct broadcast at which the EndOfCommand timer must be due;
    // the rows for 0x8A, 0x8B and 0x8C override it with 100.
    int broadcastEndMs = 500;
};

// Distinct values in every field a command carries, so a frame shows which
// field it took.
void FillValues(SessionState& s) {
    // Unit 5 is the selected one, so byte 3 of each addressed frame in Table is 5.
    s.CurrentPDPID = 5;
    s.Xnum = 3;
    s.Ynum = 2;
    s.Displays[5].State = InputDvi2; // tracking reads need the PC input
    // The four tracking values are signed and travel with 127 added: -50 becomes 77 (0x4D) and 10
    // becomes 137 (0x89).
    s.LcdTrackFrequency = -50;       // 0x4D
    s.LcdTrackPhase = 10;            // 0x89
    s.LcdTrackLineStart = -23;       // 0x68
    s.LcdTrackPixelStart = 40;       // 0xA7
    s.FanCheckSelect = 2;
    // Wider than a byte on purpose: the gamma frames must carry only the low byte, 0x07.
    s.LcdGamma = 0x0107;
    s.UserBrightness = 0x21;
    s.UserContrast = 0x22;
    s.UserSharpness = 0x23;
    s.UserDimming = 0x24;
    s.WbGainR = 0x31;
    s.WbGainG = 0x32;
    s.WbGainB = 0x33;
    s.WbOffsetR = 0x34;
    s.WbOffsetG = 0x35;
    s.WbOffsetB = 0x36;
    // The RGB values need two bytes each and go out high byte first, so 0x0123 becomes 0x01, 0x23.
    s.RgbGainR = 0x0123;
    s.RgbGainG = 0x0145;
    s.RgbGainB = 0x0167;
    s.RgbOffsetR = 0x0189;
    s.RgbOffsetG = 0x01AB;
    s.RgbOffsetB = 0x01CD;
    s.VideoBrightness = 0x41;
    s.VideoContrast = 0x42;
    s.VideoColor = 0x43;
    s.IpSerial = {1, 2, 3, 4, 5, 6, 7, 8};
    // Held without an ETX and with 0 in byte 4. The row for 0x6A expects byte 4 to become 1 and
    // the closing 3 to be added after the three data bytes.
    s.BicFrame = {2, 0x6A, 5, 5, 0, 0x10, 0x20, 0x30};
}

// An addressed frame without data. The third byte counts what lies between itself and the closing
// 3, here the unit and the 1 after it, so the whole frame is that count plus 4 bytes.
Bytes Plain(int c) {
    return B({2, c, 2, 5, 1, 3});
}
// The broadcast form has 0 as its unit and drops the 1 that follows the unit in an addressed
// frame, so its count is one lower.
Bytes PlainB(int c) {
    return B({2, c, 1, 0, 3});
}
Bytes One(int c, int v) {
    return B({2, c, 3, 5, 1, v, 3});
}
Bytes OneB(int c, int v) {
    return B({2, c, 2, 0, v, 3});
}
// For values of two bytes: the count is 4, for the unit, the 1, and the high and low bytes.
Bytes Word(int c, int hi, int lo) {
    return B({2, c, 4, 5, 1, hi, lo, 3});
}

// The values from FillValues in the order the unit gets them: user and white balance bytes, six
// RGB words, three video bytes, dimming, then gamma. That is 26 data bytes, and with the unit and
// the 1 the count is 28 (0x1C), which makes a frame of 32 bytes.
const Bytes UserData = B({2,    0x86, 0x1C, 5,    1,    0x21, 0x22, 0x23, 0x31, 0x32, 0x33,
                          0x34, 0x35, 0x36, 0x01, 0x23, 0x01, 0x45, 0x01, 0x67, 0x01, 0x89,
                          0x01, 0xAB, 0x01, 0xCD, 0x41, 0x42, 0x43, 0x24, 0x07, 3});

// A code may appear in one row only, because the test names are built from code and mode and must
// be unique.
const std::vector<CommandCase> Table = {
    {0x40, Plain(0x40), 65, PlainB(0x40)},
    {0x41, Plain(0x41), 65, PlainB(0x41)},
    {0x42, Plain(0x42), 63, PlainB(0x42)},
    {0x4A, Plain(0x4A), 63, PlainB(0x4A)},
    {0x4B, Plain(0x4B), 62, {}},
    {0x4C, One(0x4C, 0x4D), 62, {}},
    {0x4D, One(0x4D, 0x89), 62, {}},
    {0x4E, One(0x4E, 0x68), 62, {}},
    {0x4F, One(0x4F, 0xA7), 62, {}},
    {0x54, One(0xD8, 0), 63, OneB(0xD8, 0)},
    {0x56, One(0xD8, 1), 63, OneB(0xD8, 1)},
    {0x55, One(0xE8, 0), 63, OneB(0xE8, 0)},
    {0x57, Plain(0x57), 63, PlainB(0x57)},
    {0x58, Plain(0x58), 63, PlainB(0x58)},
    {0x59, Plain(0x59), 63, PlainB(0x59)},
    {0x5A, Plain(0x5A), 63, PlainB(0x5A)},
    {0x5B, Plain(0x5B), 63, PlainB(0x5B)},
    {0x62, Plain(0x62), 63, PlainB(0x62)},
    {0x63, Plain(0x63), 63, PlainB(0x63)},
    {0x64, Plain(0x64), 63, PlainB(0x64)},
    {0x65, Plain(0x65), 63, PlainB(0x65)},
    {0x6A, B({2, 0x6A, 5, 5, 1, 0x10, 0x20, 0x30, 3}), 63, {}},
    {0x73, Plain(0x73), 63, PlainB(0x73)},
    {0x74, Plain(0x74), 63, PlainB(0x74)},
    {0x75, Plain(0x75), 62, {}},
    {0x76, B({2, 0x76, 0x0A, 5, 1, 1, 2, 3, 4, 5, 6, 7, 8, 3}), 62, {}},
    {0x7B, Plain(0x7B), 62, PlainB(0x7B)},
    {0x80, Plain(0x80), 63, PlainB(0x80)},
    {0x81, Plain(0x81), 62, {}},
    {0x82, Plain(0x82), 62, {}},
    {0x83, Plain(0x83), 62, {}},
    {0x86, UserData, 62, {}},
    {0x87, Plain(0x87), 60, {}},
    {0x88, Plain(0x88), 60, {}},
    {0x89, One(0x89, 0x07), 63, OneB(0x89, 0x07)},
    {0x8A, One(0x8A, 0x21), 63, OneB(0x8A, 0x21), 100},
    {0x8B, One(0x8B, 0x22), 63, OneB(0x8B, 0x22), 100},
    {0x8C, One(0x8C, 0x23), 63, OneB(0x8C, 0x23), 100},
    {0xAC, One(0xAC, 0x31), 62, {}},
    {0xAD, One(0xAD, 0x32), 62, {}},
    {0xAE, One(0xAE, 0x33), 62, {}},
    {0xB0, One(0xB0, 0x34), 62, {}},
    {0xB1, One(0xB1, 0x35), 62, {}},
    {0xB2, One(0xB2, 0x36), 62, {}},
    {0xB3, Plain(0xB3), 10, PlainB(0xB3)},
    {0xB4, Plain(0xB4), 10, PlainB(0xB4)},
    {0xB5, Word(0xB5, 0x01, 0x23), 62, {}},
    {0xB6, Word(0xB6, 0x01, 0x45), 62, {}},
    {0xB7, Word(0xB7, 0x01, 0x67), 62, {}},
    {0xB8, Word(0xB8, 0x01, 0x89), 62, {}},
    {0xB9, Word(0xB9, 0x01, 0xAB), 62, {}},
    {0xBA, Word(0xBA, 0x01, 0xCD), 62, {}},
    {0xBE, One(0xBE, 0x41), 62, {}},
    {0xBF, One(0xBF, 0x42), 62, {}},
    {0xC0, One(0xC0, 0x43), 62, {}},
    {0xDC, One(0xDC, 0x24), 63, OneB(0xDC, 0x24)},
    {0xE4, Plain(0xE4), 63, PlainB(0xE4)},
    {0xE5, Plain(0xE5), 63, PlainB(0xE5)},
    {0xF0, B({2, 0xDD, 4, 5, 1, 0x11, 1, 3}), 64, B({2, 0xDD, 4, 0, 0x22, 2, 4, 3})},
    {0xFA, Plain(0x57), 68, {}},
    {0xFB, Plain(0x58), 68, {}},
    {0xFC, Plain(0x59), 68, {}},
    {0xFD, Plain(0x5A), 68, {}},
    {0xFE, Plain(0x5B), 68, {}},
};

struct ModeCase {
    CommandCase command;
    uint8_t mode;
};

// Crosses each row with the three modes, so a row without a broadcast frame is also run in
// broadcast mode, where the addressed expectations apply.
std::vector<ModeCase> AllModes() {
    std::vector<ModeCase> out;
    for (const auto& c : Table) {
        for (uint8_t m : {ModeOneUnit, ModeAllUnits, ModeBroadcast})
            out.push_back({c, m});
    }
    return out;
}

// Short names in test listings instead of the bytes of the case.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << "code 0x" << std::hex << int(c.command.code) << " mode " << int(c.mode);
}

class CommandTable : public ::testing::TestWithParam<ModeCase> {};

} // namespace

// Checks the common start of a command first, then one of two paths: a direct broadcast that
// leaves inside the call, or a frame left in TxFrame for a timer to send.
TEST_P(CommandTable, BuildsFrameAndDispatches) {
    const auto& [c, mode] = GetParam();
    Bench b;
    FillValues(b.s);
    b.s.CmndMode = mode;
    // The 0xF0 row expects these very bytes in broadcast mode, in place of a frame built from the
    // selected unit.
    b.s.GroupFrame = {2, 0xDD, 4, 0, 0x22, 2, 4, 3};
    // Filled with a non-zero value so that the check for zeros below proves the call cleared the
    // old answer.
    b.s.RxFrame.fill(0xEE);

    b.engine.ProtocolFunc(c.code);

    EXPECT_EQ(b.s.ProtocolBusy, 1);
    EXPECT_EQ(b.s.CommandActive, 1);
    EXPECT_TRUE(std::all_of(b.s.RxFrame.begin(), b.s.RxFrame.begin() + 255,
                            [](uint8_t x) { return x == 0; }));
    EXPECT_EQ(b.ui.calls.front(), "busy");

    // Broadcast mode alone is not enough: 0x4B, for example, has no broadcast frame and must still
    // go through its timer sequence.
    const bool direct = mode == ModeBroadcast && !c.broadcast.empty();
    if (direct) {
        ASSERT_EQ(b.lan.sent.size(), 1u);
        EXPECT_EQ(b.lan.sent[0].bytes, c.broadcast);
        // Virtual time has not moved yet, so a send at 0 happened within the call itself.
        EXPECT_EQ(b.lan.sent[0].at, 0);
        ASSERT_TRUE(b.timers.Armed(TimerId::EndOfCommand));
        EXPECT_EQ(b.timers.DueOf(TimerId::EndOfCommand), c.broadcastEndMs);
        // With the frame already out, an armed sequence would send the command again.
        EXPECT_FALSE(b.timers.Armed(c.sequence));
    } else {
        EXPECT_TRUE(b.lan.sent.empty());
        ASSERT_EQ(b.s.TxLength, c.addressed.size());
        EXPECT_EQ(Bytes(b.s.TxFrame.begin(), b.s.TxFrame.begin() + b.s.TxLength), c.addressed);
        ASSERT_TRUE(b.timers.Armed(c.sequence)) << "sequence " << c.sequence;
        // Nothing may be on the wire before this timer is due, which the empty sent list above
        // confirms.
        EXPECT_EQ(b.timers.DueOf(c.sequence), 10);
        // The first tick sends the frame to the selected unit (the input
        // sequence starts at unit 1, all-units stepping too).
        b.timers.Advance(10);
        ASSERT_FALSE(b.lan.sent.empty());
        // TxFrame was checked with unit 5 in it, but a sequence that steps through the units
        // replaces byte 3 before sending. In all-units mode 0x42 is built for unit 5 and leaves
        // first for unit 1.
        Bytes first = c.addressed;
        const bool fromUnitOne = c.sequence == TimerId::Input ||
                                 (mode == ModeAllUnits &&
                                  (c.sequence == TimerId::Stepped || c.sequence == TimerId::Power ||
                                   c.sequence == TimerId::StepColourTemp));
        if (fromUnitOne)
            first[3] = 1;
        EXPECT_EQ(b.lan.sent[0].bytes, first);
        EXPECT_EQ(b.lan.sent[0].at, 10);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCode, CommandTable, ::testing::ValuesIn(AllModes()),
                         [](const auto& info) {
                             // The longest possible name, such as code_FF_mode_255, takes 16
                             // characters and the terminator, so 32 bytes are enough.
                             char name[32];
                             std::snprintf(name, sizeof name, "code_%02X_mode_%d",
                                           info.param.command.code, info.param.mode);
                             return std::string(name);
                         });

// Gives each test a connected bench with unit 5 selected and known values. Tests that need a
// second, untouched session build another Bench and must call FillValues on it themselves.
class ProtocolFuncTest : public ::testing::Test {
  protected:
    Bench b;
    void SetUp() override { FillValues(b.s); }
};

// The first pass breaks the link, the second leaves it up and sets the busy flag, so each reason
// for refusal is tested alone.
TEST_F(ProtocolFuncTest, RefusedWhenDisconnectedOrBusy) {
    for (int disconnected : {1, 0}) {
        Bench fresh;
        FillValues(fresh.s);
        if (disconnected) {
            fresh.s.Connected = 0;
        } else {
            fresh.s.ProtocolBusy = 1;
        }
        // Taken after the flags are set, so any difference found later comes from the refused
        // call.
        const SessionState before = fresh.s;
        fresh.engine.ProtocolFunc(0x42);
        EXPECT_EQ(fresh.s.TxFrame, before.TxFrame);
        EXPECT_EQ(fresh.s.RetryLeft, before.RetryLeft);
        EXPECT_EQ(fresh.s.SequenceActive, before.SequenceActive);
        EXPECT_TRUE(fresh.timers.Arms().empty());
        EXPECT_TRUE(fresh.ui.calls.empty());
    }
}

// The busy flag has to be down again after the message box, otherwise the 0x42 that follows would
// be refused as well.
TEST_F(ProtocolFuncTest, UnknownCodeShowsBoxAndLeavesConsoleUsable) {
    b.engine.ProtocolFunc(0x44);
    EXPECT_EQ(b.ui.boxes, std::vector<std::string>{"ProtocolFunc()"});
    EXPECT_TRUE(b.timers.Arms().empty());
    EXPECT_EQ(b.s.ProtocolBusy, 0);
    b.engine.ProtocolFunc(0x42); // the next command still runs
    EXPECT_TRUE(b.timers.Armed(TimerId::Stepped));
}

TEST_F(ProtocolFuncTest, TrackingReadRefusedOffThePcInput) {
    b.s.Displays[5].State = InputDvi1;
    b.engine.ProtocolFunc(0x4B);
    EXPECT_TRUE(b.timers.Arms().empty());
    EXPECT_EQ(b.s.SequenceActive, 0);
    EXPECT_EQ(b.s.CommandActive, 0);
    EXPECT_EQ(b.s.ProtocolBusy, 0);
    // With no unit selected at all there is no record to read either.
    b.s.CurrentPDPID = 0;
    // Record 0 gets the PC input so that the input check cannot be what refuses the read; only the
    // missing selection is left.
    b.s.Displays[0].State = InputDvi2;
    b.engine.ProtocolFunc(0x4B);
    EXPECT_TRUE(b.timers.Arms().empty());
}

// The sequence is armed as usual, but the busy flag stays down and the UI gets no call at all.
TEST_F(ProtocolFuncTest, QuietCommandKeepsCursorAndControls) {
    b.s.QuietCommand = 1;
    b.engine.ProtocolFunc(0x4C);
    EXPECT_TRUE(b.timers.Armed(TimerId::Single));
    EXPECT_EQ(b.s.ProtocolBusy, 0);
    EXPECT_TRUE(b.ui.calls.empty());
}

// The code chosen by the UI must reach both InputCommand and byte 1 of the built frame.
TEST_F(ProtocolFuncTest, InputChoiceSelectsTheInputCode) {
    const std::vector<std::pair<int, uint8_t>> cases = {{0, 0xDD}, {1, 0xDE}, {2, 0xE2}};
    for (const auto& [input, code] : cases) {
        Bench fresh;
        FillValues(fresh.s);
        fresh.ui.input = input;
        fresh.engine.ProtocolFunc(0xF0);
        EXPECT_EQ(fresh.s.InputCommand, code);
        EXPECT_EQ(fresh.s.TxFrame[1], code);
    }
}

// With BicMode set, 0x6A and 0x59 leave the sequence 63 that Table expects for them without it.
TEST_F(ProtocolFuncTest, BicModeChoosesSingleAndPatternSequences) {
    b.s.BicMode = 1;
    b.engine.ProtocolFunc(0x6A);
    EXPECT_TRUE(b.timers.Armed(TimerId::Single));
    Bench p;
    FillValues(p.s);
    p.s.BicMode = 1;
    p.engine.ProtocolFunc(0x59);
    EXPECT_TRUE(p.timers.Armed(TimerId::Pattern));
}

TEST_F(ProtocolFuncTest, BicFrameTooLongForTxFrameIsNotSent) {
    // The count in byte 2 decides the frame size: 200 would need 204 bytes, while 28 needs exactly
    // 32.
    b.s.BicFrame[2] = 200;
    b.engine.ProtocolFunc(0x6A);
    EXPECT_TRUE(b.timers.Arms().empty());
    EXPECT_EQ(b.s.ProtocolBusy, 0);
    // The longest that fits puts ETX in the last byte of TxFrame.
    b.s.BicFrame[2] = 28;
    b.engine.ProtocolFunc(0x6A);
    EXPECT_EQ(b.s.TxLength, 32);
    EXPECT_EQ(b.s.TxFrame[31], Etx);
}

TEST_F(ProtocolFuncTest, LayoutCommandSendsGroupFrameOnceInBroadcast) {
    b.s.CmndMode = ModeBroadcast;
    b.s.GroupFrame = {2, 0xDD, 4, 0, 0x22, 2, 4, 3};
    b.engine.ProtocolFunc(0x50);
    ASSERT_EQ(b.lan.sent.size(), 1u);
    EXPECT_EQ(b.lan.sent[0].bytes, B({2, 0xDD, 4, 0, 0x22, 2, 4, 3}));
    // The group frame is used up by sending it, which is what leaves the second call with nothing
    // to send.
    EXPECT_TRUE(std::all_of(b.s.GroupFrame.begin(), b.s.GroupFrame.end(),
                            [](uint8_t x) { return x == 0; }));
    // Lets the end-of-command timer fire and lower the busy flag; without it the second call would
    // be refused for the wrong reason.
    b.timers.RunToIdle();
    EXPECT_EQ(b.s.ProtocolBusy, 0);
    // A second call has nothing to send: nothing goes out, the command ends.
    b.engine.ProtocolFunc(0x50);
    EXPECT_EQ(b.lan.sent.size(), 1u);
    // Even with nothing sent, the end timer must be armed, since it is what releases the busy
    // flag.
    ASSERT_TRUE(b.timers.Armed(TimerId::EndOfCommand));
    b.timers.RunToIdle();
    EXPECT_EQ(b.s.ProtocolBusy, 0);
    EXPECT_EQ(b.s.CommandActive, 0);
}

// Neither 0x50 nor 0xFF has a row in Table, so their frame lengths and sequences are checked here.
TEST_F(ProtocolFuncTest, AddressedLayoutAndFrameListUseTheirOwnFrames) {
    b.engine.ProtocolFunc(0x50);
    EXPECT_EQ(b.s.TxLength, 8);
    EXPECT_TRUE(b.timers.Armed(TimerId::Layout));
    Bench f;
    FillValues(f.s);
    f.engine.ProtocolFunc(0xFF);
    EXPECT_EQ(f.s.TxLength, 13);
    EXPECT_EQ(f.s.FrameListCount, 10);
    EXPECT_TRUE(f.timers.Armed(TimerId::FrameListSeq));
}

// This query bypasses the timers: it is sent inside the call, clears the old answer flag and arms
// nothing. Without a link it sends nothing, so the count stays at 1.
TEST_F(ProtocolFuncTest, StartupQueryGoesOutAtOnce) {
    b.s.AnswerReceived = 1;
    b.engine.SendStartupQuery();
    ASSERT_EQ(b.lan.sent.size(), 1u);
    EXPECT_EQ(b.lan.sent[0].bytes, B({2, 0xE3, 2, 5, 1, 3}));
    EXPECT_EQ(b.s.AnswerReceived, 0);
    EXPECT_TRUE(b.timers.Arms().empty());
    b.s.Connected = 0;
    b.engine.SendStartupQuery();
    EXPECT_EQ(b.lan.sent.size(), 1u);
}
