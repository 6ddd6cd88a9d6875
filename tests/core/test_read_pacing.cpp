// Reads paced by their answers, in virtual time: the first frame at once,
// the next frame (or the end of the command) a gap after the answer, and the
// console's schedule, to the millisecond, when pacing is off.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <vector>

#include "VirtualHost.h"
#include "protocol/ConverterCodes.h"
#include "protocol/DisplayCodes.h"

using namespace novu;
using namespace novu::test;

namespace {

// When the end step ran: the last arming of timer 95 plus its pause.
long EndTime(const Bench& b) {
    const auto* end = b.timers.LastArm(TimerId::EndOfCommand);
    return end == nullptr ? -1 : end->at + end->ms;
}

struct PacingCase {
    const char* name;
    std::function<void(Bench&)> start;
    bool answering;
    std::vector<long> nominalSends;
    long nominalEnd;
    std::vector<long> pacedSends;
    long pacedEnd;
    // Which frames the wall answers, by their place in the order sent; empty for all.
    std::vector<int> answeredFrames = {};
};

void PrintTo(const PacingCase& c, std::ostream* os) {
    *os << c.name;
}

void Display(Bench& b, uint8_t code) {
    b.s.CurrentPDPID = 1;
    b.s.Displays[1].State = InputDvi2; // tracking is read only from a unit on PC
    b.engine.ProtocolFunc(code);
}

void Converter(Bench& b, uint8_t code, uint8_t channel) {
    b.s.ConverterChannel = channel;
    b.engine.ProtocolFuncToDVI(code);
}

void RunCase(Bench& b, const PacingCase& c) {
    b.s.RtyNum = 3;
    b.wallSilent = !c.answering;
    if (!c.answeredFrames.empty()) {
        b.lan.onWrite = [&b, &c](const Bytes& f) {
            const int index = int(b.lan.sent.size()) - 1;
            if (std::find(c.answeredFrames.begin(), c.answeredFrames.end(), index) !=
                c.answeredFrames.end())
                b.Answer(f);
        };
    }
    c.start(b);
    b.timers.RunToIdle();
}

class ReadPacingTable : public ::testing::TestWithParam<PacingCase> {};

TEST_P(ReadPacingTable, NominalKeepsTheConsolesSchedule) {
    const auto& c = GetParam();
    Bench b; // the console's engine, never told to pace
    RunCase(b, c);
    EXPECT_EQ(Times(b.lan.sent), c.nominalSends);
    EXPECT_EQ(EndTime(b), c.nominalEnd);
    EXPECT_EQ(b.s.ProtocolBusy, 0);
}

TEST_P(ReadPacingTable, NominalOptionIsTheSameSchedule) {
    const auto& c = GetParam();
    Bench b;
    b.engine.SetReadPacing({false, 20});
    RunCase(b, c);
    EXPECT_EQ(Times(b.lan.sent), c.nominalSends);
    EXPECT_EQ(EndTime(b), c.nominalEnd);
}

TEST_P(ReadPacingTable, PacedByAnswersWithTheGap) {
    const auto& c = GetParam();
    Bench b;
    b.engine.SetReadPacing({true, 20});
    RunCase(b, c);
    EXPECT_EQ(Times(b.lan.sent), c.pacedSends);
    EXPECT_EQ(EndTime(b), c.pacedEnd);
    EXPECT_EQ(b.s.ProtocolBusy, 0);
    EXPECT_EQ(b.s.SequenceActive, 0);
    // The early look at the answer reports the unit once, not again on a later tick.
    EXPECT_LE(b.ui.answeredUnits.size(), 1u);
}

// The wall answers 5 ms after each frame; RtyNum 3, DelayTime 50, gap 20.
INSTANTIATE_TEST_SUITE_P(
    Engine, ReadPacingTable,
    ::testing::Values(
        // The request sequence looks every 400 ms and closes with 500 ms.
        PacingCase{"status_answered",
                   [](Bench& b) { Display(b, Lcd::StatusRequest); },
                   true,
                   {10},
                   910,
                   {0},
                   25},
        PacingCase{"picture_answered",
                   [](Bench& b) { Display(b, Lcd::PictureRequest); },
                   true,
                   {10},
                   910,
                   {0},
                   25},
        // Silent: the same three transmissions 400 ms apart; only the close is the gap.
        PacingCase{"status_silent",
                   [](Bench& b) { Display(b, Lcd::StatusRequest); },
                   false,
                   {10, 410, 810},
                   1710,
                   {0, 400, 800},
                   1220},
        // Answered on its second transmission only.
        PacingCase{"status_second_try",
                   [](Bench& b) { Display(b, Lcd::StatusRequest); },
                   true,
                   {10, 410},
                   1310,
                   {0, 400},
                   425,
                   {1}},
        // The single sequence looks every DelayTime and closes with 100 ms.
        PacingCase{"tracking_answered",
                   [](Bench& b) { Display(b, Lcd::TrackingRead); },
                   true,
                   {10},
                   160,
                   {0},
                   25},
        PacingCase{"ip_serial_answered",
                   [](Bench& b) { Display(b, Lcd::IpSerialRead); },
                   true,
                   {10},
                   160,
                   {0},
                   25},
        PacingCase{"ip_serial_silent",
                   [](Bench& b) { Display(b, Lcd::IpSerialRead); },
                   false,
                   {10, 60, 110},
                   260,
                   {0, 50, 100},
                   170},
        PacingCase{"converter_status_one_channel",
                   [](Bench& b) { Converter(b, Dvi::CurrentStateGet, 1); },
                   true,
                   {10},
                   560,
                   {0},
                   25},
        // Both channels: the second channel's frame keeps the gap after the first answer.
        PacingCase{"converter_pip_both_channels",
                   [](Bench& b) { Converter(b, Dvi::PipDataGet, 2); },
                   true,
                   {10, 60},
                   610,
                   {0, 25},
                   50},
        // The first channel stays silent through its retries, the second answers.
        PacingCase{"converter_pattern_first_channel_silent",
                   [](Bench& b) { Converter(b, Dvi::PatternGet, 2); },
                   true,
                   {10, 60, 110, 160},
                   710,
                   {0, 50, 100, 150},
                   175,
                   {3}},
        // Not reads: the power steps keep their 350 ms spacing, a setting its
        // DelayTime, a converter setting its own, paced or not.
        PacingCase{
            "power_on", [](Bench& b) { Display(b, Lcd::PowerOn); }, true, {10}, 460, {10}, 460},
        PacingCase{"power_off_silent",
                   [](Bench& b) { Display(b, Lcd::PowerOff); },
                   false,
                   {10, 360, 710},
                   1160,
                   {10, 360, 710},
                   1160},
        PacingCase{"information",
                   [](Bench& b) { Display(b, Lcd::Information); },
                   true,
                   {10},
                   160,
                   {10},
                   160},
        PacingCase{"converter_osd_up",
                   [](Bench& b) { Converter(b, Dvi::OsdMenuUp, 1); },
                   true,
                   {10},
                   560,
                   {10},
                   560}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadPacing, NextReadLeavesTheGapAfterTheAnswer) {
    // As the command-line tool runs a status of every unit: each read starts
    // once the one before has ended.
    Bench b;
    b.engine.SetReadPacing({true, 20});
    b.delay = 7;
    b.Answering();
    b.s.Xnum = 3;
    b.s.Ynum = 1;
    for (int unit = 1; unit <= 3; ++unit) {
        b.s.CurrentPDPID = uint8_t(unit);
        b.engine.ProtocolFunc(Lcd::StatusRequest);
        b.timers.RunToIdle();
    }
    // Answers at 7, 34, 61; each next frame 20 ms after.
    EXPECT_EQ(Times(b.lan.sent), (std::vector<long>{0, 27, 54}));
    EXPECT_EQ(EndTime(b), 81);
    EXPECT_EQ(b.ui.answeredUnits, (std::vector<int>{1, 2, 3}));
}

TEST(ReadPacing, GapBelowTheFloorIsTheFloor) {
    Bench b;
    b.engine.SetReadPacing({true, 1});
    EXPECT_EQ(b.engine.Pacing().gapMs, MinReadGapMs);
    b.Answering();
    b.s.CurrentPDPID = 1;
    b.engine.ProtocolFunc(Lcd::StatusRequest);
    b.timers.RunToIdle();
    EXPECT_EQ(EndTime(b), 5 + MinReadGapMs);
}

TEST(ReadPacing, SerialReadKeepsItsSendPause) {
    // The 20 ms after a serial write stays: the answer is looked at once it
    // has come, which is after the pause on a bus that answers at once.
    Bench b;
    b.s.LanMode = 0;
    b.engine.SetReadPacing({true, 20});
    b.Answering();
    b.s.CurrentPDPID = 1;
    b.engine.ProtocolFunc(Lcd::StatusRequest);
    b.timers.RunToIdle();
    ASSERT_EQ(b.serial.sent.size(), 1u);
    EXPECT_EQ(b.serial.sent[0].at, 0);
    EXPECT_EQ(b.timers.Pauses(), (std::vector<int>{SerialSendPauseMs}));
    EXPECT_EQ(EndTime(b), SerialSendPauseMs + 20);
}

} // namespace
