// The stage's register access without the dialog: the mode value, the frames
// the dialog builds, the answers it accepts and how each register is shown.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "VirtualHost.h"
#include "engine/BicRegisters.h"
#include "protocol/FrameCodec.h"

namespace novu {
namespace {

using test::Bytes;

// Copies the first count bytes into a vector so that they compare with a Bytes literal; count must
// not exceed N, as nothing here checks it.
template <std::size_t N> Bytes Head(const std::array<uint8_t, N>& frame, std::size_t count) {
    return Bytes(frame.begin(), frame.begin() + long(count));
}

struct ModeCase {
    const char* name;
    BicStageMode mode;
    bool wbLocalOff;
    bool yGlobalOff;
    uint32_t value;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class BicModeValueTest : public testing::TestWithParam<ModeCase> {};

// Each switched-off function adds its own amount to the mode code, so one number carries all three
// settings. The 18 of the second case and the 12 of the third share no bits, and the case with
// both flags gives 30.
TEST_P(BicModeValueTest, AddsTheOffFlagsToTheModeCode) {
    const ModeCase& c = GetParam();
    EXPECT_EQ(BicModeValue(c.mode, c.wbLocalOff, c.yGlobalOff), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    BicRegisters, BicModeValueTest,
    testing::Values(ModeCase{"BicDefault", BicStageMode::Bic, false, false, 0},
                    ModeCase{"BypassWbLocalOffYGlobalOn", BicStageMode::Bypass, true, false, 18},
                    ModeCase{"RegenerationYGlobalOff", BicStageMode::Regeneration, false, true, 12},
                    ModeCase{"AntiStickingBothOff", BicStageMode::AntiImageSticking, true, true,
                             30}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

struct FrameCase {
    const char* name;
    BicFrameBytes frame;
    Bytes bytes;
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class BicFrameTest : public testing::TestWithParam<FrameCase> {};

// The frame array has a fixed size, and the length of the real frame comes from its contents: in
// these cases it is the third byte plus 4, so 0x05 gives 9 bytes and 0x09 gives 13. The length is
// asserted first because the comparison copies that many bytes. The rest of the array must be
// zero, so nothing stale hides behind the frame.
TEST_P(BicFrameTest, LaysOutTheBytes) {
    const FrameCase& c = GetParam();
    ASSERT_EQ(BicFrameLength(c.frame), c.bytes.size());
    EXPECT_EQ(Head(c.frame, c.bytes.size()), c.bytes);
    for (std::size_t k = c.bytes.size(); k < c.frame.size(); ++k) {
        EXPECT_EQ(c.frame[k], 0) << "byte " << k;
    }
}

// The fourth byte is the unit and the seventh tells a read (1) from a write (0), followed by the
// register. A write then carries four value bytes, highest first: 75 percent is 768, or 0x300, and
// goes out as 00 00 03 00.
INSTANTIATE_TEST_SUITE_P(
    BicRegisters, BicFrameTest,
    testing::Values(
        FrameCase{"ReadTemperature",
                  RegisterReadFrame(5, BicRegister::Temperature),
                  {0x02, 0x6A, 0x05, 0x05, 0x01, 0x04, 0x01, 0x38, 0x03}},
        FrameCase{"WriteModeBypassWbOff",
                  RegisterWriteFrame(1, BicRegister::Mode, 18),
                  {0x02, 0x6A, 0x09, 0x01, 0x01, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x03}},
        FrameCase{"WriteSoftStart75",
                  RegisterWriteFrame(7, BicRegister::SoftStart, uint32_t(SoftStartValueOf(75))),
                  {0x02, 0x6A, 0x09, 0x07, 0x01, 0x04, 0x00, 0x34, 0x00, 0x00, 0x03, 0x00, 0x03}},
        FrameCase{"WriteValueBigEndian",
                  RegisterWriteFrame(2, 0x74, 0x11223344),
                  {0x02, 0x6A, 0x09, 0x02, 0x01, 0x04, 0x00, 0x74, 0x11, 0x22, 0x33, 0x44, 0x03}}),
    [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST(BicRegisters, ModeBroadcastFrameIsTwelveBytesToEveryUnit) {
    // The broadcast is not a write frame with unit 0: it lacks the 0x01 that follows the unit
    // there, so its third byte is 0x08 and the frame is one byte shorter. The mode value 18 still
    // ends it as 0x12.
    const auto frame = ModeBroadcastFrame(BicModeValue(BicStageMode::Bypass, true, false));
    EXPECT_EQ(Head(frame, frame.size()),
              (Bytes{0x02, 0x6A, 0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x03}));
}

// A frame the engine sends must be exactly what the dialog built.
TEST(BicRegisters, EngineSendsTheDialogsFramesUnchanged) {
    test::Bench b;
    b.s.CurrentPDPID = 3;
    b.s.BicFrame = RegisterWriteFrame(3, BicRegister::DeteriorationRed, DeteriorationValue(90));
    b.engine.ProtocolFunc(BicCommand);
    b.timers.RunToIdle();
    ASSERT_FALSE(b.Frames().empty());
    // Only the first frame counts here, so resends to a unit that does not answer cannot disturb
    // the check.
    EXPECT_EQ(b.Frames().front().bytes, Head(b.s.BicFrame, BicFrameLength(b.s.BicFrame)));
}

// The array starts as zeros, so whatever lies behind a short answer is known. The length is
// narrowed to one byte, which limits data to 255 bytes.
std::array<uint8_t, RxFrameSize> Answer(uint8_t code, const Bytes& data) {
    std::array<uint8_t, RxFrameSize> rx{};
    BuildAnswerFrame(code, data.data(), uint8_t(data.size()), rx.data());
    return rx;
}

struct AnswerCase {
    const char* name;
    std::array<uint8_t, RxFrameSize> rx;
    std::optional<uint32_t> value;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class RegisterReadAnswerTest : public testing::TestWithParam<AnswerCase> {};

// An answer counts only with command code 0x6A, 4 as its third data byte and 1 as its fourth. The
// value is then built from the last four of the nine data bytes, highest first; anything else
// gives nullopt rather than 0, since 0 is a possible register value.
TEST_P(RegisterReadAnswerTest, TakesOnlyARegisterReadAnswer) {
    EXPECT_EQ(RegisterReadAnswer(GetParam().rx), GetParam().value);
}

// WriteEcho and OtherStage each differ from ReadAnswer in a single data byte, so each proves that
// this byte is looked at. Cleared is a buffer of zeros, as before any answer has come.
INSTANTIATE_TEST_SUITE_P(
    BicRegisters, RegisterReadAnswerTest,
    testing::Values(
        AnswerCase{"ReadAnswer", Answer(0x6A, {1, 1, 4, 1, 0x10, 0x00, 0x00, 0x04, 0x00}), 0x400},
        AnswerCase{"ValueBigEndian", Answer(0x6A, {1, 1, 4, 1, 0x3C, 0x01, 0x02, 0x03, 0x04}),
                   0x01020304},
        // The acknowledgement of a test pattern is no register value.
        AnswerCase{"OtherCommand", Answer(0x57, {1, 1, 4, 1, 0x10, 0, 0, 4, 0}), std::nullopt},
        AnswerCase{"WriteEcho", Answer(0x6A, {1, 1, 4, 0, 0x10, 0, 0, 4, 0}), std::nullopt},
        AnswerCase{"OtherStage", Answer(0x6A, {1, 1, 5, 1, 0x10, 0, 0, 4, 0}), std::nullopt},
        // Data bytes 5..8 must be part of the frame, not what lies after it.
        AnswerCase{"TooShort", Answer(0x6A, {1, 1, 4, 1, 0x10}), std::nullopt},
        AnswerCase{"Cleared", {}, std::nullopt}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

struct ShownCase {
    const char* name;
    uint32_t value;
    int percent;
};

void PrintTo(const ShownCase& c, std::ostream* os) {
    *os << c.name;
}

class DeteriorationPercentTest : public testing::TestWithParam<ShownCase> {};

// A percentage of 0 means that the value belongs to no percentage, which is unambiguous because
// the lowest real one is 70.
TEST_P(DeteriorationPercentTest, ShowsTheValue) {
    EXPECT_EQ(DeteriorationPercent(GetParam().value), GetParam().percent);
}

// The values are 1024 times the percentage over 100, cut to a whole number: 70 gives 716.8, so
// 716, and 130 gives 1331.2, so 1331. A value in between is not rounded to a neighbour: 1025 shows
// 0, not 100.
INSTANTIATE_TEST_SUITE_P(
    BicRegisters, DeteriorationPercentTest,
    testing::Values(ShownCase{"Exactly1024", 0x00000400, 100}, ShownCase{"OneAbove", 0x00000401, 0},
                    ShownCase{"Lowest", 716, 70}, ShownCase{"Second", 727, 71},
                    ShownCase{"Third", 737, 72}, ShownCase{"Highest", 1331, 130},
                    ShownCase{"BelowLowest", 715, 0}, ShownCase{"AboveHighest", 1332, 0},
                    // The value is all 32 bits: high bytes that are set make it none of the 61.
                    ShownCase{"HighBytesSet", 0x00010400, 0}, ShownCase{"Zero", 0, 0}),
    [](const testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

TEST(BicRegisters, DeteriorationHasSixtyOneValuesThatReadBack) {
    std::set<uint32_t> values;
    for (int p = DeteriorationRange.min; p <= DeteriorationRange.max; ++p) {
        values.insert(DeteriorationValue(p));
        EXPECT_EQ(DeteriorationPercent(DeteriorationValue(p)), p);
    }
    // The set drops duplicates, so a size of 61 proves that no two percentages share a value.
    EXPECT_EQ(values.size(), 61u);
}

struct SoftStartCase {
    const char* name;
    int percent;
    int32_t value;
};

void PrintTo(const SoftStartCase& c, std::ostream* os) {
    *os << c.name;
}

class SoftStartTest : public testing::TestWithParam<SoftStartCase> {};

// Both directions are checked on the same pair. For 51 percent the value is 522.24 cut to 522, and
// 522 is 50.98 percent, so the way back must not simply cut the fraction off or it would show 50.
TEST_P(SoftStartTest, WritesAndShowsTheValue) {
    EXPECT_EQ(SoftStartValueOf(GetParam().percent), GetParam().value);
    EXPECT_EQ(SoftStartPercent(GetParam().value), GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(
    BicRegisters, SoftStartTest,
    testing::Values(SoftStartCase{"SeventyFive", 75, 768}, SoftStartCase{"Full", 100, 1024},
                    SoftStartCase{"Half", 50, 512}, SoftStartCase{"FiftyOne", 51, 522}),
    [](const testing::TestParamInfo<SoftStartCase>& info) { return std::string(info.param.name); });

// What is put back after a refused "Set" must be what was set, for every percentage.
TEST(BicRegisters, SoftStartShowsEverySetPercentageBack) {
    for (int p = SoftStartRange.min; p <= SoftStartRange.max; ++p) {
        EXPECT_EQ(SoftStartPercent(SoftStartValueOf(p)), p);
    }
    // A new session starts at full soft start, so the dialog has a valid percentage to show before
    // anything is set.
    EXPECT_EQ(SoftStartPercent(SessionState{}.SoftStartValue), 100);
}

struct TextCase {
    const char* name;
    BicReadout readout;
    uint32_t value;
    std::string text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadoutTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ReadoutTextTest, FormatsTheRegister) {
    EXPECT_EQ(ReadoutText(GetParam().readout, GetParam().value), GetParam().text);
}

// The temperature counts half degrees in the low 16 bits: 0x51 is 81, shown as 40.5. The times are
// seconds shown in hours, rounded to one decimal: 8160 / 3600 is 2.27, shown as 2.3, and
// 0x00100000 is 1048576 seconds, or 291.3 hours.
INSTANTIATE_TEST_SUITE_P(
    BicRegisters, ReadoutTextTest,
    testing::Values(TextCase{"Temperature0051", BicReadout::Temperature, 0x0051, "40.5\u2103"},
                    TextCase{"TemperatureIgnoresBytes5And6", BicReadout::Temperature, 0xABCD0051,
                             "40.5\u2103"},
                    TextCase{"TemperatureZero", BicReadout::Temperature, 0, "0.0\u2103"},
                    TextCase{"RunTimeOneHour", BicReadout::RunTime, 3600, "1.0 Hr"},
                    TextCase{"RunTimeTenths", BicReadout::RunTime, 8160, "2.3 Hr"},
                    // All four bytes: more than 65535 seconds.
                    TextCase{"UpTimeAllFourBytes", BicReadout::UpTime, 0x00100000, "291.3 Hr"},
                    TextCase{"GenerationLowWord", BicReadout::Generation, 0x00070002, "2"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// One register holds both versions: the high 16 bits are the hardware, the low 16 the software.
// Both are shown in decimal, so 0x70 reads 112.
TEST(BicRegisters, VersionSplitsHardwareAndSoftware) {
    EXPECT_EQ(HardwareVersionText(0x00030070), "3");
    EXPECT_EQ(SoftwareVersionText(0x00030070), "112");
}

TEST(BicRegisters, ReadoutsHaveTheirRegistersAndTimers) {
    // The pairs stand in the order of the BicReadout values, because the loop uses its counter as
    // the index. A new readout needs its pair here too, as the loop runs up to BicReadoutCount.
    const std::vector<std::pair<uint8_t, int>> expected{{0x38, 15}, {0x3C, 16}, {0x40, 17},
                                                        {0xC0, 18}, {0x34, 19}, {0x1C, 20}};
    for (int k = 0; k < BicReadoutCount; ++k) {
        const auto readout = BicReadout(k);
        EXPECT_EQ(ReadoutRegister(readout), expected[std::size_t(k)].first);
        EXPECT_EQ(ReadoutTimer(readout), expected[std::size_t(k)].second);
        EXPECT_EQ(ReadoutOfTimer(ReadoutTimer(readout)), readout);
    }
    // 14 and 21 lie just outside the timers 15 to 20, so a timer that belongs to something else is
    // never taken for a readout.
    EXPECT_FALSE(ReadoutOfTimer(14).has_value());
    EXPECT_FALSE(ReadoutOfTimer(21).has_value());
}

TEST(BicRegisters, ScreenHasNoDeteriorationRegister) {
    // The whole screen can show a pattern but has no single register, so callers must check the
    // optional before they build a frame.
    EXPECT_FALSE(DeteriorationRegister(BicColour::Screen).has_value());
    EXPECT_EQ(DeteriorationRegister(BicColour::Red), 0x10);
    EXPECT_EQ(DeteriorationRegister(BicColour::Green), 0x14);
    EXPECT_EQ(DeteriorationRegister(BicColour::Blue), 0x18);
    EXPECT_EQ(DeteriorationPatternCode(BicColour::Screen), 0xFE);
    EXPECT_EQ(DeteriorationPatternCode(BicColour::Blue), 0xFC);
}

TEST(BicRegisters, AReadWaitsForItsAnswerOnlyAsLongAsItsBound) {
    struct Case {
        const char* name;
        bool taken, answered;
        int retryLeft, polls;
        BicReadStep step;
        int pollsAfter;
    };
    // A read that was not taken gives up even if an answer is there, since that answer cannot
    // belong to it. One retry left already means that no resend will follow. The poll count falls
    // only on Wait, from 5 to 4, and at 0 it ends the wait even with 20 retries left.
    for (const Case& c : {
             Case{"Answered", true, true, 3, 5, BicReadStep::Decode, 5},
             Case{"StillResent", true, false, 3, 5, BicReadStep::Wait, 4},
             Case{"ResendsOver", true, false, 1, 5, BicReadStep::GiveUp, 5},
             // RetryLeft held up by a command that never counts it down.
             Case{"BoundSpent", true, false, 20, 0, BicReadStep::GiveUp, 0},
             Case{"Refused", false, true, 20, 5, BicReadStep::GiveUp, 5},
         }) {
        // The step function changes the count through its argument, so it gets a copy of the
        // constant case's value.
        int polls = c.polls;
        EXPECT_EQ(NextBicReadStep(c.taken, c.answered, c.retryLeft, polls), c.step) << c.name;
        EXPECT_EQ(polls, c.pollsAfter) << c.name;
    }
}

} // namespace
} // namespace novu
