// The command engine in virtual time: exact transmission times and bytes.
#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <functional>
#include <ostream>
#include <set>

#include "VirtualHost.h"
#include "engine/GridLayout.h"

using namespace novu;
using namespace novu::test;

namespace {

// Byte 3 holds the address. A frame too short to have one gives -1, so it still takes its place in
// the list and fails the comparison instead of being read past its end.
std::vector<int> Addresses(const std::vector<Sent>& sent) {
    std::vector<int> out;
    for (const auto& f : sent)
        out.push_back(f.bytes.size() > 3 ? f.bytes[3] : -1);
    return out;
}

// Times of an evenly spaced series, the first one included: Every(10, 50, 3) is 10, 60, 110.
std::vector<long> Every(long first, long step, int count) {
    std::vector<long> out;
    for (int i = 0; i < count; ++i)
        out.push_back(first + step * i);
    return out;
}

// Unit IDs start at 1 and index Displays directly, so entry 0 is left alone. Each unit gets a
// complete 8-byte layout frame with its own ID in byte 3, which the layout sequences send.
void Wall(SessionState& s, int x, int y) {
    s.Xnum = uint16_t(x);
    s.Ynum = uint16_t(y);
    for (int id = 1; id <= x * y; ++id) {
        s.Displays[id].LayoutFrame = {2, 0xDD, 4, uint8_t(id), 1, 0x11, 1, 3};
    }
}

} // namespace

// RtyNum counts the first transmission too: 3 gives sends at 10, 60 and 110. The tick at 160 finds
// no tries left and arms the end step, which runs at 260.
TEST(Engine, SilentUnitGetsRtyNumTransmissionsThenEnds) {
    Bench b;
    b.s.RtyNum = 3;
    b.engine.ProtocolFunc(0x42);
    b.timers.RunToIdle();
    EXPECT_EQ(Times(b.lan.sent), (std::vector<long>{10, 60, 110}));
    // LastArm still knows the arming after RunToIdle has let the timer fire. `at` is the time it
    // was armed and `ms` its delay, so neither is the due time.
    const auto* end = b.timers.LastArm(TimerId::EndOfCommand);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->at, 160); // the fourth tick
    EXPECT_EQ(end->ms, 100);
    EXPECT_EQ(b.s.ProtocolBusy, 0);
    EXPECT_EQ(b.ui.calls.back(), "enable");
}

struct DurationCase {
    const char* name;
    int lanMode;
    long step;    // spacing of transmissions
    // The first send at 10, one step for each send up to the tick that gives up, then the end
    // delay. For "serial" that is 10 + 20 * 70 + 100 = 1510, for "frame_list" 10 + 200 * 50 + 500
    // = 10510.
    long endTime; // when the end of command runs
    uint8_t code = 0x42;
    int bicMode = 0;
    int sends = 20; // RtyNum 20 per unit, per list entry
};

void PrintTo(const DurationCase& c, std::ostream* os) {
    *os << c.name;
}

class SilentDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(SilentDuration, DefaultsGiveTheStatedLength) {
    const auto& c = GetParam();
    Bench b;
    b.s.LanMode = c.lanMode;
    b.s.BicMode = c.bicMode;
    // The list is filled in each case so that one test body serves them all. The 0xFF command is
    // the one that sends it: ten entries with 20 tries each, hence 200 sends.
    for (int k = 0; k < 10; ++k)
        b.s.FrameList[k] = {2, 0x6A, 9, 1, 1, uint8_t(k), 0, 0, 0, 0, 0, 0, 3};
    b.engine.ProtocolFunc(c.code);
    b.timers.RunUntil(c.endTime - 1);
    EXPECT_EQ(b.s.ProtocolBusy, 1);
    b.timers.RunUntil(c.endTime);
    EXPECT_EQ(b.s.ProtocolBusy, 0);
    EXPECT_EQ(Times(b.Frames()), Every(10, c.step, c.sends));
    // On the serial line each send pauses for 20 ms before the usual 50 ms to the next tick, which
    // is where the 70 ms step comes from. Over LAN there is no pause.
    if (c.lanMode == 0) {
        EXPECT_EQ(b.timers.Pauses(), std::vector<int>(std::size_t(c.sends), 20));
    } else {
        EXPECT_TRUE(b.timers.Pauses().empty());
    }
}

// The pattern and frame-list sequences end 500 ms after the tick that found
// the last retry used up, the stepped one 100 ms after it.
INSTANTIATE_TEST_SUITE_P(
    Engine, SilentDuration,
    ::testing::Values(DurationCase{"lan", 1, 50, 1110}, DurationCase{"serial", 0, 70, 1510},
                      DurationCase{"pattern_red_bic", 1, 50, 1510, 0x57, 1},
                      DurationCase{"pattern_green_bic", 1, 50, 1510, 0x58, 1},
                      DurationCase{"pattern_blue_bic", 1, 50, 1510, 0x59, 1},
                      DurationCase{"pattern_white_bic", 1, 50, 1510, 0x5A, 1},
                      DurationCase{"pattern_screen_bic", 1, 50, 1510, 0x5B, 1},
                      DurationCase{"bic_pattern_red", 1, 50, 1510, 0xFA},
                      DurationCase{"bic_pattern_green", 1, 50, 1510, 0xFB},
                      DurationCase{"bic_pattern_blue", 1, 50, 1510, 0xFC},
                      DurationCase{"bic_pattern_white", 1, 50, 1510, 0xFD},
                      DurationCase{"bic_pattern_screen_serial", 0, 70, 1910, 0xFE},
                      DurationCase{"frame_list", 1, 50, 10510, 0xFF, 0, 200}),
    [](const auto& info) { return std::string(info.param.name); });

// The send goes out at 10 and its answer is noticed by the next tick at 60, so the end step is
// armed there instead of a second send being made.
TEST(Engine, AnsweredOneUnitCommandEndsAfterTheAnsweringTick) {
    Bench b;
    b.Answering();
    b.engine.ProtocolFunc(0x42);
    b.timers.RunToIdle();
    ASSERT_EQ(b.lan.sent.size(), 1u);
    const auto* end = b.timers.LastArm(TimerId::EndOfCommand);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->at, 60);
    EXPECT_EQ(end->ms, 100);
}

// The tick that sees one unit's answer also sends to the next unit, so four answering units take
// four ticks. A fifth at 210 finds the wall finished and arms the end step.
TEST(Engine, AllUnitsEachAnsweringGetOneTransmission) {
    Bench b;
    Wall(b.s, 2, 2);
    b.s.CmndMode = ModeAllUnits;
    b.s.CurrentPDPID = 3; // stepping ignores the selection
    b.Answering();
    b.engine.ProtocolFunc(0x42);
    b.timers.RunToIdle();
    EXPECT_EQ(Addresses(b.lan.sent), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Times(b.lan.sent), (std::vector<long>{10, 60, 110, 160}));
    const auto* end = b.timers.LastArm(TimerId::EndOfCommand);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->at, 210);
    EXPECT_EQ(end->ms, 100);
}

TEST(Engine, AllUnitsSilentUnitIsRetriedThenSkipped) {
    Bench b;
    Wall(b.s, 2, 2);
    b.s.CmndMode = ModeAllUnits;
    b.s.RtyNum = 4;
    b.Answering({2});
    b.engine.ProtocolFunc(0x42);
    uint8_t retryAfterUnit3 = 0xFF;
    // The hook takes over the reaction to a write, so it has to answer itself. It can be set after
    // ProtocolFunc because the first send waits for the tick at 10 ms. RetryLeft is read during
    // the write, when this transmission is already counted: 4 - 1 = 3.
    b.lan.onWrite = [&](const Bytes& f) {
        b.Answer(f);
        if (f[3] == 3)
            retryAfterUnit3 = b.s.RetryLeft;
    };
    b.timers.RunToIdle();
    EXPECT_EQ(Addresses(b.lan.sent), (std::vector<int>{1, 2, 2, 2, 2, 3, 4}));
    // Unit 3's first transmission follows unit 2's last retry; it has RtyNum - 1 left.
    EXPECT_EQ(retryAfterUnit3, 3);
}

TEST(Engine, PowerSequenceSpacesUnits350msApart) {
    Bench b;
    Wall(b.s, 2, 2);
    b.s.CmndMode = ModeAllUnits;
    b.s.LanMode = 0; // serial: each send pauses 20 ms, then 350 ms to the next tick
    b.Answering();
    b.engine.ProtocolFunc(0x40);
    b.timers.RunToIdle();
    EXPECT_EQ(Addresses(b.serial.sent), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Times(b.serial.sent), Every(10, 370, 4));
    EXPECT_EQ(b.serial.sent[0].bytes, B({2, 0x40, 2, 1, 1, 3}));
}

// The mode stays at one unit and unit 3 is selected, yet the input command goes to units 1 to 4.
// The code in the frame follows the input chosen in the UI, InputVideo giving 0xE2.
TEST(Engine, InputSequenceAddressesEveryUnitInOneUnitMode) {
    Bench b;
    Wall(b.s, 2, 2);
    b.s.CurrentPDPID = 3;
    b.ui.input = InputVideo;
    b.Answering();
    b.engine.ProtocolFunc(0xF0);
    b.timers.RunToIdle();
    EXPECT_EQ(Addresses(b.lan.sent), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(b.lan.sent[3].bytes, B({2, 0xE2, 4, 4, 1, 0x11, 1, 3}));
    // With no RefreshChain set, the sequence goes straight to its end step after 500 ms and arms
    // no cascade.
    const auto* end = b.timers.LastArm(TimerId::EndOfCommand);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->ms, 500);
    EXPECT_FALSE(b.timers.LastArm(TimerId::Cascade));
}

// Units 2 and 4 of six are in the group. Byte 4 of unit 2's frame is 0 in the store but has to be
// 1 on the wire. The tick at 60 sees unit 2's answer and moves on; the one at 110 sends to unit 4.
TEST(Engine, LayoutSequenceSendsEachGroupUnitItsOwnFrame) {
    Bench b;
    Wall(b.s, 3, 2);
    b.s.GroupIdList[0] = 2;
    b.s.GroupIdList[1] = 4;
    b.s.Displays[2].LayoutFrame = {2, 0xDD, 4, 2, 0, 0x21, 1, 3}; // loaded from the store: 00
    b.s.Displays[4].LayoutFrame = {2, 0xDD, 4, 4, 1, 0x21, 2, 3};
    b.Answering();
    b.engine.ProtocolFunc(0x50);
    b.timers.RunToIdle();
    ASSERT_EQ(b.lan.sent.size(), 2u);
    EXPECT_EQ(b.lan.sent[0].bytes, B({2, 0xDD, 4, 2, 1, 0x21, 1, 3}));
    EXPECT_EQ(b.lan.sent[1].bytes, B({2, 0xDD, 4, 4, 1, 0x21, 2, 3}));
    // The first transmission to each unit is on the tick after the step moved.
    EXPECT_EQ(Times(b.lan.sent), (std::vector<long>{10, 110}));
    EXPECT_EQ(b.s.GroupIdList[0], 0);
    EXPECT_EQ(b.s.GroupIdList[1], 0);
}

TEST(Engine, LayoutRefreshesTheOpenSheetOnlyWhenTheGridAskedForIt) {
    // The grid's PLAY asks for the refresh of the open dialogs after the
    // layout; a layout without that request ends with its last unit.
    for (int refresh : {0, 1}) {
        Bench b;
        Wall(b.s, 2, 1);
        b.s.CurrentPDPID = 1;
        b.s.SheetOpen = 1;
        b.s.GroupIdList[0] = 1;
        b.s.GroupIdList[1] = 2;
        // LayoutRefresh is used up by the layout: whether it was asked for or not, it is 0 at the
        // end. With 1, the status request 0x87 follows the two layout frames; with 0 it does not,
        // although the sheet is open in both rounds.
        b.s.LayoutRefresh = refresh;
        b.Answering();
        // The hook acts as the open status sheet, whose refresh calls back into ProtocolFunc. The
        // engine therefore has to be ready to take a new command at the moment it asks for a
        // refresh.
        b.ui.onRefreshStatus = [&] { b.engine.ProtocolFunc(0x87); };
        b.engine.ProtocolFunc(0x50);
        b.timers.RunToIdle();
        std::vector<int> codes;
        for (const auto& f : b.lan.sent)
            codes.push_back(f.bytes[1]);
        const std::vector<int> expected =
            refresh == 1 ? std::vector<int>{0xDD, 0xDD, 0x87} : std::vector<int>{0xDD, 0xDD};
        EXPECT_EQ(codes, expected) << refresh;
        EXPECT_EQ(b.s.LayoutRefresh, 0) << refresh;
        EXPECT_EQ(b.s.ProtocolBusy, 0) << refresh;
    }
}

// Unit 2 is sent to at 10 and 60. The tick at 110 finds its two tries used up and moves to unit 4
// after half the usual 50 ms, so that send falls at 110 + 25 = 135.
TEST(Engine, LayoutSequenceSkipsASilentUnitAtHalfTheDelay) {
    Bench b;
    Wall(b.s, 3, 2);
    b.s.RtyNum = 2;
    b.s.GroupIdList[0] = 2;
    b.s.GroupIdList[1] = 4;
    b.Answering({2});
    b.engine.ProtocolFunc(0x50);
    b.timers.RunToIdle();
    EXPECT_EQ(Addresses(b.lan.sent), (std::vector<int>{2, 2, 4}));
    EXPECT_EQ(Times(b.lan.sent), (std::vector<long>{10, 60, 135}));
}

// The wall has two units, so the entry 200 is skipped. It must not end the list either: unit 2
// comes after it and still gets its frame.
TEST(Engine, LayoutListNeverAddressesPastTheWall) {
    Bench b;
    Wall(b.s, 2, 1);
    b.s.GroupIdList[0] = 1;
    b.s.GroupIdList[1] = 200; // corrupt entry
    b.s.GroupIdList[2] = 2;
    b.Answering();
    b.engine.ProtocolFunc(0x50);
    b.timers.RunToIdle();
    EXPECT_EQ(Addresses(b.lan.sent), (std::vector<int>{1, 2}));
}

TEST(Engine, FrameListAnsweredEntriesGo200msApart) {
    Bench b;
    for (int k = 0; k < 10; ++k) {
        b.s.FrameList[k] = {2, 0x6A, 9, 1, 1, uint8_t(k), 0, 0, 0, 0, 0, 0, 3};
    }
    b.Answering();
    b.engine.ProtocolFunc(0xFF);
    b.timers.RunToIdle();
    ASSERT_EQ(b.lan.sent.size(), 10u);
    // The first entry's answer is seen on the next StepDelay tick; from then on
    // every answered entry is followed 200 ms later by the next.
    std::vector<long> expected{10};
    // These nine sends run from 60 to 1660. The tick 200 ms after the last one is the 1860 at
    // which the end step is armed.
    for (long t : Every(60, 200, 9))
        expected.push_back(t);
    EXPECT_EQ(Times(b.lan.sent), expected);
    EXPECT_EQ(b.lan.sent[9].bytes[5], 9);
    // A full entry is 13 bytes long: its count byte says 9, and the start, code, count and closing
    // bytes lie outside that count.
    EXPECT_EQ(b.lan.sent[9].bytes.size(), 13u);
    EXPECT_EQ(b.s.FrameListCount, 0);
    EXPECT_EQ(b.s.FrameList[0][0], 0);
    // The tick after the last entry's answer ends the command 500 ms later.
    const auto* end = b.timers.LastArm(TimerId::EndOfCommand);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->at, 1860);
    EXPECT_EQ(end->ms, 500);
}

// A silent entry costs RtyNum sends at the normal 50 ms step, and moving on to the next entry adds
// no gap: entry 0 goes at 10, 60 and 110, and entry 1 starts at 160.
TEST(Engine, FrameListSilentEntriesGetRtyNumEach) {
    Bench b;
    b.s.RtyNum = 3;
    for (int k = 0; k < 10; ++k)
        b.s.FrameList[k] = {2, 0x6A, 2, 1, uint8_t(k), 3};
    b.engine.ProtocolFunc(0xFF);
    b.timers.RunToIdle();
    ASSERT_EQ(b.lan.sent.size(), 30u);
    for (int k = 0; k < 10; ++k) {
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(b.lan.sent[k * 3 + r].bytes[4], k);
    }
    EXPECT_EQ(Times(b.lan.sent), Every(10, 50, 30));
}

struct ConverterBothCase {
    const char* name;
    bool answering;
    std::vector<int> channels;
    bool firstOnly = false; // only the first transmission is answered
};

void PrintTo(const ConverterBothCase& c, std::ostream* os) {
    *os << c.name;
}

class ConverterBoth : public ::testing::TestWithParam<ConverterBothCase> {};

TEST_P(ConverterBoth, SendsChannelZeroThenOne) {
    const auto& c = GetParam();
    Bench b;
    b.s.RtyNum = 3;
    // 2 asks for both converter channels, one after the other in byte 4. Each has its own RtyNum
    // tries, so an answer on channel 0 neither adds to nor takes from those of channel 1.
    b.s.ConverterChannel = 2;
    b.wallSilent = !c.answering;
    if (c.firstOnly) {
        b.lan.onWrite = [&](const Bytes& f) {
            // The frame is already in `sent` when the hook runs, so a size of 1 means the very
            // first transmission. Channel 1 then stays silent and uses up its three tries.
            if (b.lan.sent.size() == 1)
                b.Answer(f);
        };
    }
    b.engine.ProtocolFuncToDVI(0x6E);
    b.timers.RunToIdle();
    std::vector<int> channels;
    for (const auto& f : b.lan.sent)
        channels.push_back(f.bytes[4]);
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(b.s.TxFrame[4], 0);
    EXPECT_EQ(b.s.SequenceActive, 0);
    EXPECT_EQ(Times(b.lan.sent), Every(10, 50, int(c.channels.size())));
}

INSTANTIATE_TEST_SUITE_P(Engine, ConverterBoth,
                         ::testing::Values(ConverterBothCase{"silent", false, {0, 0, 0, 1, 1, 1}},
                                           ConverterBothCase{"answered", true, {0, 1}},
                                           // RtyNum for the second channel too, not one more
                                           ConverterBothCase{
                                               "second_silent", true, {0, 1, 1, 1}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Engine, ConverterOneChannelAnsweredSendsOnce) {
    for (uint8_t channel : {uint8_t(0), uint8_t(1)}) {
        Bench b;
        b.s.ConverterChannel = channel;
        b.Answering();
        b.engine.ProtocolFuncToDVI(0x6E);
        EXPECT_TRUE(b.timers.Armed(channel == 1 ? TimerId::ConverterCh1 : TimerId::ConverterCh0));
        b.timers.RunToIdle();
        ASSERT_EQ(b.lan.sent.size(), 1u);
        EXPECT_EQ(b.lan.sent[0].bytes, B({2, 0x6E, 2, 0x65, channel, 3}));
        const auto* end = b.timers.LastArm(TimerId::EndOfCommand);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end->ms, 500);
    }
}

TEST(Engine, RefreshChainNineRefreshesSheetPictureThenTracking) {
    Bench b;
    Wall(b.s, 2, 1);
    b.s.CurrentPDPID = 1;
    b.s.SheetOpen = b.s.PictureOpen = b.s.TrackingOpen = 1;
    b.Answering();
    // The dialogs' refreshes ask for their requests, as the dialogs do.
    b.ui.onRefreshStatus = [&] { b.engine.ProtocolFunc(0x87); };
    b.ui.onRefreshPicture = [&] { b.engine.ProtocolFunc(0x88); };
    b.ui.onRefreshTracking = [&] { b.engine.ProtocolFunc(0x4B); };
    // The unit reports DVI 2, so the tracking refresh runs at the end.
    b.ui.input = InputDvi2;
    for (int id = 1; id <= 2; ++id)
        b.s.Displays[id].State = InputDvi2;
    // The start-up answer with DATA[1] = 1 starts the whole wall's input.
    b.Deliver(B({2, 0xE3, 2, 1, 1, 0x16, 3}));
    EXPECT_EQ(b.s.RefreshChain, 9);
    EXPECT_EQ(b.s.LayoutRefresh, 1);
    b.timers.RunToIdle();
    std::vector<int> codes;
    for (const auto& f : b.lan.sent)
        codes.push_back(f.bytes[1]);
    // Two 0xDE input frames, one for each unit, then one request for each open dialog. A request
    // has to finish before the next refresh starts, as the engine runs one command at a time.
    EXPECT_EQ(codes, (std::vector<int>{0xDE, 0xDE, 0x87, 0x88, 0x4B}));
    std::vector<std::string> refreshes;
    for (const auto& c : b.ui.calls) {
        if (c.rfind("refresh", 0) == 0)
            refreshes.push_back(c);
    }
    EXPECT_EQ(refreshes,
              (std::vector<std::string>{"refresh-status", "refresh-picture", "refresh-tracking"}));
    // Input sequence ends at 60 + 50; the cascade waits 3 s; each request waits 500 ms.
    const auto* cascade = b.timers.LastArm(TimerId::Cascade);
    ASSERT_NE(cascade, nullptr);
    EXPECT_EQ(b.s.ProtocolBusy, 0);
    EXPECT_EQ(b.s.RefreshChain, 0);
}

TEST(Engine, CascadeCodesOutsideTheTableEndTheCommand) {
    // 8 and 10 lie on either side of the valid 9. The cascade leaves 1 behind whichever of these
    // numbers it found, even 0, and arms the end step, so a chain number without a meaning does
    // not leave the command unfinished.
    for (uint8_t code : {uint8_t(0), uint8_t(1), uint8_t(8), uint8_t(10), uint8_t(200)}) {
        Bench b;
        b.s.RefreshChain = code;
        b.s.ProtocolBusy = 1;
        b.engine.OnEngineTimer(TimerId::Cascade);
        EXPECT_EQ(b.s.RefreshChain, 1);
        EXPECT_EQ(b.s.ProtocolBusy, 0);
        EXPECT_TRUE(b.timers.Armed(TimerId::EndOfCommand));
    }
}

TEST(Engine, DeferredPictureRefreshWaitsForTheSequence) {
    Bench b;
    b.s.PictureOpen = 1;
    b.s.SequenceActive = 1;
    b.s.QuietCommand = 1;
    b.timers.SetTimer(TimerId::DeferredPicture, 500);
    // The timer comes due at 500, 700, 900 and 1100, and each time finds a sequence running, so it
    // puts itself off by another 200 ms. The next try is at 1300.
    b.timers.RunUntil(500 + 200 * 3);
    EXPECT_EQ(b.ui.calls, std::vector<std::string>{});
    EXPECT_EQ(b.timers.DueOf(TimerId::DeferredPicture), 500 + 200 * 4);
    b.s.SequenceActive = 0;
    b.timers.RunToIdle();
    EXPECT_EQ(b.ui.calls, std::vector<std::string>{"refresh-picture"});
    EXPECT_EQ(b.s.QuietCommand, 0);
    EXPECT_EQ(b.s.ProtocolBusy, 0);
}

// An answer to these commands hands the end of the command to the picture
// control's refresh. With the dialog closed (or closed meanwhile) nothing
// would clear the busy state, and the console would refuse every further
// command.
class PictureFollowUpClosed : public ::testing::TestWithParam<uint8_t> {};

TEST_P(PictureFollowUpClosed, CommandStillEnds) {
    Bench b;
    b.s.Xnum = 2;
    b.s.Ynum = 1;
    // Here the dialog is closed before the answer arrives, so the engine has to turn to the
    // ordinary end of a command at that point. PictureClosedBeforeItsRefresh covers a dialog that
    // closes later, while its refresh is pending.
    b.s.PictureOpen = 0;
    b.Answering();
    b.engine.ProtocolFunc(GetParam());
    b.timers.RunToIdle();
    EXPECT_EQ(b.s.ProtocolBusy, 0);
    EXPECT_EQ(b.s.CommandActive, 0);
    EXPECT_EQ(b.s.QuietCommand, 0);
    EXPECT_EQ(b.ui.calls.back(), "enable");
    b.engine.ProtocolFunc(0x42);
    EXPECT_TRUE(b.timers.Armed(TimerId::Stepped)); // the next command is taken
}

INSTANTIATE_TEST_SUITE_P(Engine, PictureFollowUpClosed,
                         ::testing::Values(uint8_t(0x80), uint8_t(0x81), uint8_t(0x83),
                                           uint8_t(0xB3), uint8_t(0xB4)),
                         [](const auto& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "answer_%02X", info.param);
                             return std::string(name);
                         });

struct EndCase {
    const char* name;
    int quiet;
    int slideShow;
    int expectQuiet;
    int expectBusy;
    bool expectRestore;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class EndOfCommandCases : public ::testing::TestWithParam<EndCase> {};

// A quiet end clears QuietCommand but here touches neither the busy flag nor the controls. A
// running slide show also keeps QuietCommand at 1, so its next commands stay quiet. SequenceActive
// is cleared in all three cases, since a set flag would hold up deferred refreshes.
TEST_P(EndOfCommandCases, ClearsWhatTheModeAllows) {
    const auto& c = GetParam();
    Bench b;
    b.s.SequenceActive = b.s.CommandActive = b.s.ProtocolBusy = 1;
    b.s.QuietCommand = c.quiet;
    b.s.SlideShowRunning = c.slideShow;
    b.s.DataViewOpen = 1;
    b.engine.OnEngineTimer(TimerId::EndOfCommand);
    EXPECT_EQ(b.s.SequenceActive, 0);
    EXPECT_EQ(b.s.QuietCommand, c.expectQuiet);
    EXPECT_EQ(b.s.ProtocolBusy, c.expectBusy);
    const bool restored = !b.ui.calls.empty();
    EXPECT_EQ(restored, c.expectRestore);
    if (c.expectRestore) {
        EXPECT_EQ(b.ui.calls, (std::vector<std::string>{"normal", "enable"}));
        ASSERT_EQ(b.ui.locks.size(), 1u);
        EXPECT_EQ(b.ui.locks[0].first, ToolDialog::DataView);
        EXPECT_FALSE(b.ui.locks[0].second);
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, EndOfCommandCases,
                         ::testing::Values(EndCase{"normal", 0, 0, 0, 0, true},
                                           EndCase{"quiet", 1, 0, 0, 1, false},
                                           EndCase{"slide_show", 1, 1, 1, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Engine, TrackingUnlocksOnlyForAUnitOnThePcInput) {
    for (uint8_t state : {InputDvi1, InputDvi2}) {
        Bench b;
        b.s.TrackingOpen = 1;
        // Displays[1] is the unit selected by default. With it on InputDvi2 the end step unlocks
        // the tracking dialog; on InputDvi1 the dialog is left as it is and no lock call is made.
        b.s.Displays[1].State = state;
        b.engine.OnEngineTimer(TimerId::EndOfCommand);
        EXPECT_EQ(b.ui.locks.size(), state == InputDvi2 ? 1u : 0u);
    }
}

TEST(Engine, HaltKillsEveryTimerAndSendsNothing) {
    Bench b;
    b.engine.ProtocolFunc(0x42);
    b.timers.SetTimer(TimerId::Grid, 1000);
    // The flag is noticed by the next engine tick. The one at 10 ms then kills the grid's timer
    // along with the engine's own and sends nothing.
    b.s.EngineHalt = 1;
    b.timers.Advance(10);
    EXPECT_TRUE(b.lan.sent.empty());
    EXPECT_FALSE(b.timers.Armed(TimerId::Stepped));
    EXPECT_FALSE(b.timers.Armed(TimerId::Grid));
    EXPECT_TRUE(b.ui.windowTimers.empty());
}

TEST(Engine, SingleSequenceAnswerToSheetCommand) {
    for (uint8_t code :
         {uint8_t(0x4C), uint8_t(0x4D), uint8_t(0x4E), uint8_t(0x4F), uint8_t(0x76), uint8_t(0x7B)})
        for (int sheetOpen : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "code " << int(code) << " sheet " << sheetOpen);
            Bench b;
            b.s.SheetOpen = sheetOpen;
            b.Answering();
            b.engine.ProtocolFunc(code);
            // 10 ms to the send and 50 ms to the tick that sees the answer. With the sheet open,
            // that tick frees the console and arms the sheet's refresh 700 ms later, at 760, in
            // place of the end step.
            b.timers.Advance(60);
            if (sheetOpen) {
                EXPECT_EQ(b.s.ProtocolBusy, 0);
                EXPECT_EQ(b.s.CommandActive, 0);
                EXPECT_TRUE(b.timers.Armed(TimerId::DeferredSheet));
                EXPECT_EQ(b.timers.DueOf(TimerId::DeferredSheet), 760);
                EXPECT_FALSE(b.timers.Armed(TimerId::EndOfCommand));
            } else {
                // No sheet to refresh: the end step still runs, nothing stays stuck.
                b.s.QuietCommand = 1;
                b.timers.RunToIdle();
                EXPECT_EQ(b.s.SequenceActive, 0);
                EXPECT_EQ(b.s.QuietCommand, 0);
            }
        }
}

TEST(Engine, RequestSequenceResendsEvery400ms) {
    Bench b;
    b.s.RtyNum = 3;
    b.engine.ProtocolFunc(0x87);
    // The sequence lets go of SequenceActive itself, before its end step.
    b.timers.RunUntil(1209);
    // At 1209 the third try is still waiting for its answer. The tick at 1210 gives up, drops
    // SequenceActive and arms the end step for 500 ms later, at 1710.
    EXPECT_EQ(b.s.SequenceActive, 1);
    b.timers.RunUntil(1210);
    EXPECT_EQ(b.s.SequenceActive, 0);
    EXPECT_TRUE(b.timers.Armed(TimerId::EndOfCommand));
    b.timers.RunToIdle();
    EXPECT_EQ(Times(b.lan.sent), (std::vector<long>{10, 410, 810}));
    const auto* end = b.timers.LastArm(TimerId::EndOfCommand);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->at, 1210);
    EXPECT_EQ(end->ms, 500);
}

TEST(Engine, PatternSequenceEndsAfterAnswer) {
    Bench b;
    b.Answering();
    // 0xFC is a command code of its own but puts 0x59, the code of the plain blue pattern, on the
    // wire. After the answer the retry counter is back at its full value.
    b.engine.ProtocolFunc(0xFC);
    b.timers.RunToIdle();
    ASSERT_EQ(b.lan.sent.size(), 1u);
    EXPECT_EQ(b.lan.sent[0].bytes, B({2, 0x59, 2, 1, 1, 3}));
    EXPECT_EQ(b.s.RetryLeft, b.s.RtyNum);
}

TEST(Engine, SlideLayoutSequenceWritesEachUnitsAddress) {
    Bench b;
    Wall(b.s, 2, 1);
    b.s.Displays[2].LayoutFrame[3] = 0; // the sequence writes the ID itself
    // The timer is armed directly below, without ProtocolFunc, so the test has to set what the
    // sequence relies on: frame length, tries, first unit and the active flag. The length 8 is
    // that of the layout frames from Wall.
    b.s.TxLength = 8;
    b.s.RetryLeft = b.s.RtyNum;
    b.s.StepId = 1;
    b.s.SequenceActive = 1;
    b.Answering();
    b.timers.SetTimer(TimerId::SlideLayout, 50);
    b.timers.RunToIdle();
    EXPECT_EQ(Addresses(b.lan.sent), (std::vector<int>{1, 2}));
    EXPECT_EQ(b.s.SequenceActive, 0);
}

TEST(Engine, OtherWindowTimersGoToTheirOwners) {
    Bench b;
    b.engine.OnEngineTimer(TimerId::Grid);
    b.engine.OnEngineTimer(TimerId::ConverterStatus);
    EXPECT_EQ(b.ui.windowTimers, (std::vector<int>{1, 5}));
}

// ---------------------------------------------------------------------------
// The command always comes back: each of these once left the console stuck
// or put another command's frames on the wire.

namespace {

std::vector<int> Codes(const std::vector<Sent>& sent) {
    std::vector<int> out;
    for (const auto& f : sent)
        out.push_back(f.bytes.size() > 1 ? f.bytes[1] : -1);
    return out;
}

// The console is back: not busy, not quiet, no sequence, and the last thing
// the end step did was to give back the cursor and the main controls.
void ExpectRestored(const Bench& b) {
    EXPECT_EQ(b.s.ProtocolBusy, 0);
    EXPECT_EQ(b.s.QuietCommand, 0);
    EXPECT_EQ(b.s.SequenceActive, 0);
    EXPECT_FALSE(b.engine.Running().has_value());
    // The search runs from the back, so a smaller iterator means a later call. If "normal" never
    // came, its iterator is rend() and the check fails; a call list without "busy" passes as soon
    // as "normal" is in it.
    const auto normal = std::find(b.ui.calls.rbegin(), b.ui.calls.rend(), "normal");
    const auto enable = std::find(b.ui.calls.rbegin(), b.ui.calls.rend(), "enable");
    const auto busy = std::find(b.ui.calls.rbegin(), b.ui.calls.rend(), "busy");
    const auto disable = std::find(b.ui.calls.rbegin(), b.ui.calls.rend(), "disable");
    EXPECT_LT(normal, busy) << "the busy cursor was never given back";
    EXPECT_LT(enable, disable) << "the main controls were never enabled again";
}

} // namespace

struct PictureFollowUpCase {
    const char* name;
    uint8_t code;
    long closeAt; // the picture control closes before its deferred refresh
};

void PrintTo(const PictureFollowUpCase& c, std::ostream* os) {
    *os << c.name;
}

class PictureClosedBeforeItsRefresh : public ::testing::TestWithParam<PictureFollowUpCase> {};

TEST_P(PictureClosedBeforeItsRefresh, CommandStillEndsAndTheNextOneRuns) {
    const auto& c = GetParam();
    Bench b;
    b.s.PictureOpen = 1;
    b.Answering();
    b.engine.ProtocolFunc(c.code);
    // At closeAt the answer has been handled and the refresh is waiting on its timer. When that
    // timer fires and finds the dialog closed, it has to see to the end of the command, because no
    // picture request will follow to do so.
    b.timers.RunUntil(c.closeAt);
    b.s.PictureOpen = 0;
    b.timers.RunToIdle();
    ExpectRestored(b);
    EXPECT_EQ(std::count(b.ui.calls.begin(), b.ui.calls.end(), "refresh-picture"), 0);
    b.engine.ProtocolFunc(0x40); // "ON" is taken again
    EXPECT_TRUE(b.timers.Armed(TimerId::Power));
}

INSTANTIATE_TEST_SUITE_P(Engine, PictureClosedBeforeItsRefresh,
                         ::testing::Values(PictureFollowUpCase{"auto_calibration", 0x80, 1500},
                                           PictureFollowUpCase{"firmware_default", 0x81, 300},
                                           PictureFollowUpCase{"factory_data_load", 0x83, 300},
                                           PictureFollowUpCase{"user_data_load", 0x86, 300},
                                           PictureFollowUpCase{"colour_normal", 0xB3, 300},
                                           PictureFollowUpCase{"colour_studio", 0xB4, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Engine, SheetCommandEndsWhenTheSheetClosesBeforeItsRefresh) {
    for (uint8_t code : {uint8_t(0x76), uint8_t(0x7B)}) {
        Bench b;
        b.s.SheetOpen = 1;
        // The hook asks for 0x87 without looking at SheetOpen, so a refresh of the closed sheet
        // would show up as a second code on the wire.
        b.ui.onRefreshStatus = [&] { b.engine.ProtocolFunc(0x87); };
        b.Answering();
        b.engine.ProtocolFunc(code);
        b.timers.RunUntil(300); // answered at 60; the sheet refresh would come at 760
        b.s.SheetOpen = 0;
        b.timers.RunToIdle();
        ExpectRestored(b);
        EXPECT_EQ(Codes(b.lan.sent), std::vector<int>{code}); // no status request for no sheet
    }
}

TEST(Engine, RightClickDuringAnAllUnitsCommandWaitsForItsEnd) {
    Bench b;
    b.s.GridRect = Rect{0, 0, 62, 20};
    // GridReset is used instead of Wall because the click needs cell rectangles. It lays them out
    // inside GridRect, for three units in one row; Wall sets none.
    ASSERT_TRUE(GridReset(b.s, 3, 1, InputDvi1));
    b.s.CmndMode = ModeAllUnits;
    b.s.RtyNum = 4;
    b.s.SheetOpen = 1;
    b.ui.onRefreshStatus = [&] { b.engine.ProtocolFunc(0x87); };
    b.engine.ProtocolFunc(0x42); // the wall is silent
    b.timers.RunUntil(30);
    const DisplayRecord& two = b.s.Displays[2];
    const SelectResult click =
        SelectUnitAt(b.s, (two.CellLeft + two.CellRight) / 2, (two.CellTop + two.CellBottom) / 2);
    ASSERT_TRUE(click.armCascade);
    b.timers.SetTimer(CascadeTimerId, CascadeTimerMs); // as the grid does
    // Three units with four tries each are sent to from 10 to 560, and the tick at 610 gives up on
    // the last one, so at 600 the command is still running.
    b.timers.RunUntil(600);
    EXPECT_EQ(b.s.ProtocolBusy, 1); // the click did not end the running command
    b.timers.RunToIdle();
    // Every unit still gets its four tries, 50 ms apart, then the status of
    // the clicked unit is read.
    const std::vector<int> codes = Codes(b.lan.sent);
    ASSERT_EQ(codes.size(), 16u);
    EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + 12), std::vector<int>(12, 0x42));
    EXPECT_EQ(std::vector<int>(codes.begin() + 12, codes.end()), std::vector<int>(4, 0x87));
    EXPECT_EQ(Addresses(b.lan.sent),
              (std::vector<int>{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 2, 2, 2, 2}));
    const std::vector<long> times = Times(b.lan.sent);
    EXPECT_EQ(std::vector<long>(times.begin(), times.begin() + 12), Every(10, 50, 12));
    ExpectRestored(b);
}

TEST(Engine, RawSendEndsLikeACommand) {
    Bench b;
    b.Answering();
    b.s.DataViewOpen = 1;
    // The same code given to ProtocolFunc leads to a picture refresh after its answer. As raw
    // bytes it has to end plainly, with no deferred refresh pending and no command left running.
    const Bytes firmwareDefault = B({2, 0x81, 2, 1, 1, 3});
    b.engine.SendRaw(firmwareDefault.data(), firmwareDefault.size());
    b.timers.RunToIdle(60000);
    EXPECT_FALSE(b.timers.Armed(TimerId::DeferredPicture));
    EXPECT_EQ(b.s.SequenceActive, 0);
    EXPECT_EQ(b.s.QuietCommand, 0);
    EXPECT_FALSE(b.engine.Running().has_value());
    // The next command runs with busy indication again.
    b.engine.ProtocolFunc(0x42);
    EXPECT_EQ(b.s.ProtocolBusy, 1);
    ASSERT_FALSE(b.ui.calls.empty());
    EXPECT_EQ(b.ui.calls.back(), "disable");
}

struct ZeroRetryCase {
    const char* name;
    uint8_t code;
    uint8_t mode;
    std::set<int> silent; // units that never answer
};

void PrintTo(const ZeroRetryCase& c, std::ostream* os) {
    *os << c.name;
}

class RetryCountZero : public ::testing::TestWithParam<ZeroRetryCase> {};

TEST_P(RetryCountZero, NeverWrapsToMoreRetries) {
    const auto& c = GetParam();
    Bench b;
    Wall(b.s, 2, 2);
    // With 0 tries allowed, taking one from an 8-bit counter would give 255. The cases reach that
    // point in different ways: a silent first unit, a silent unit after an answered one, and a
    // silent frame list entry.
    b.s.RtyNum = 0;
    b.s.CmndMode = c.mode;
    for (int k = 0; k < 10; ++k)
        b.s.FrameList[k] = {2, 0x6A, 2, 1, uint8_t(k), 3};
    b.Answering(c.silent);
    b.engine.ProtocolFunc(c.code);
    b.timers.RunToIdle();
    // At most one transmission per unit or entry, instead of 255 retries.
    EXPECT_LE(b.lan.sent.size(), c.code == 0xFF ? 10u : 4u);
    EXPECT_EQ(b.s.ProtocolBusy, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, RetryCountZero,
    ::testing::Values(ZeroRetryCase{"stepped_all_units_silent", 0x42, ModeAllUnits, {1, 2, 3, 4}},
                      ZeroRetryCase{"stepped_after_an_answer", 0x42, ModeAllUnits, {3, 4}},
                      ZeroRetryCase{"input_after_an_answer", 0xF0, ModeOneUnit, {3, 4}},
                      ZeroRetryCase{"frame_list_silent", 0xFF, ModeOneUnit, {1}}),
    [](const auto& info) { return std::string(info.param.name); });

// Something the operator or a dialog does while a command runs on a silent
// wall (RtyNum 3, so the command sends at 10, 60 and 110).
struct DuringCase {
    const char* name;
    std::function<void(Bench&)> start;
    std::function<void(Bench&)> meanwhile; // at 30 ms
    int code;                              // the only command byte on the wire
    bool restore;                          // the end gives back cursor and controls
};

void PrintTo(const DuringCase& c, std::ostream* os) {
    *os << c.name;
}

class ActionDuringACommand : public ::testing::TestWithParam<DuringCase> {};

TEST_P(ActionDuringACommand, LeavesTheCommandAlone) {
    const auto& c = GetParam();
    Bench b;
    b.s.RtyNum = 3;
    c.start(b);
    b.timers.RunUntil(30);
    c.meanwhile(b);
    b.timers.RunToIdle();
    EXPECT_EQ(Codes(b.lan.sent), std::vector<int>(3, c.code));
    // Times are compared as well as codes: an action that re-armed the running timer would shift
    // the sends away from 10, 60 and 110 even if the bytes stayed right.
    EXPECT_EQ(Times(b.lan.sent), Every(10, 50, 3));
    EXPECT_EQ(b.s.ProtocolBusy, 0);
    EXPECT_EQ(b.s.QuietCommand, 0);
    EXPECT_EQ(b.s.SequenceActive, 0);
    // The rows without restore start a quiet value or a converter command. Their flags are checked
    // above, but not the calls that give back cursor and controls.
    if (c.restore) {
        ExpectRestored(b);
    }
}

namespace {

void Quiet(Bench& b, uint8_t code) {
    // The flag has to be raised before the call, and it holds for one command. A refused request
    // must take it back: otherwise the command still running would end as a quiet one and not free
    // the console.
    b.s.QuietCommand = 1; // as the value rows of the dialogs ask
    b.engine.ProtocolFunc(code);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Engine, ActionDuringACommand,
    ::testing::Values(
        DuringCase{"main_command_during_quiet_value", [](Bench& b) { Quiet(b, 0x4C); },
                   [](Bench& b) { b.engine.ProtocolFunc(0x42); }, 0x4C, false},
        DuringCase{"second_quiet_value", [](Bench& b) { Quiet(b, 0x8A); },
                   [](Bench& b) { Quiet(b, 0x8B); }, 0x8A, false},
        DuringCase{"refused_quiet_request_is_withdrawn",
                   [](Bench& b) { b.engine.ProtocolFunc(0x42); }, [](Bench& b) { Quiet(b, 0x4C); },
                   0x42, true},
        DuringCase{"converter_command_while_busy", [](Bench& b) { b.engine.ProtocolFunc(0x42); },
                   [](Bench& b) { b.engine.ProtocolFuncToDVI(0x6E); }, 0x42, true},
        DuringCase{"display_command_during_converter",
                   [](Bench& b) { b.engine.ProtocolFuncToDVI(0x6E); },
                   [](Bench& b) { b.engine.ProtocolFunc(0x41); }, 0x6E, false},
        DuringCase{"raw_send",
                   [](Bench& b) {
                       b.s.DataViewOpen = 1;
                       b.engine.ProtocolFunc(0x42);
                   },
                   [](Bench& b) {
                       const Bytes raw = B({2, 0x40, 2, 1, 1, 3});
                       b.engine.SendRaw(raw.data(), raw.size());
                   },
                   0x42, true},
        DuringCase{"data_view_end_step", [](Bench& b) { b.engine.ProtocolFunc(0x42); },
                   [](Bench& b) {
                       // The data view arms the end step 20 ms after a setting changed.
                       b.timers.SetTimer(TimerId::EndOfCommand, 20);
                       // Armed at 30, the end step comes due at 50, in the middle of the sends. At
                       // 100 the command must still be busy and active, with its third send at 110
                       // to come.
                       b.timers.RunUntil(100);
                       EXPECT_EQ(b.s.ProtocolBusy, 1);
                       EXPECT_EQ(b.s.SequenceActive, 1);
                   },
                   0x42, true},
        DuringCase{"right_click_cascade",
                   [](Bench& b) {
                       b.s.SheetOpen = 1;
                       b.engine.ProtocolFunc(0x42);
                   },
                   [](Bench& b) {
                       // The cascade is armed while the command runs. The tick at 160 gives up and
                       // the end step follows at 260, so at 200 the console is still busy. Closing
                       // the sheet then leaves the waiting refresh with nothing to read, and no
                       // 0x87 may appear.
                       b.s.RefreshChain = 2;
                       b.timers.SetTimer(CascadeTimerId, CascadeTimerMs);
                       b.timers.RunUntil(200);
                       EXPECT_EQ(b.s.ProtocolBusy, 1);
                       b.s.SheetOpen = 0; // closed before the refresh could run
                   },
                   0x42, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct ChainBreakCase {
    const char* name;
    std::function<void(Bench&)> breakIt; // during the 3 s before the cascade
};

void PrintTo(const ChainBreakCase& c, std::ostream* os) {
    *os << c.name;
}

class RefreshChainBroken : public ::testing::TestWithParam<ChainBreakCase> {};

TEST_P(RefreshChainBroken, CommandStillEnds) {
    Bench b;
    Wall(b.s, 2, 1);
    b.s.SheetOpen = b.s.PictureOpen = 1;
    // As the dialogs do: only an open one asks for its request.
    b.ui.onRefreshStatus = [&] {
        // Checking the flag matters here: a closed dialog makes no request, so no command follows
        // whose end could free the console, and the chain has to do it.
        if (b.s.SheetOpen == 1)
            b.engine.ProtocolFunc(0x87);
    };
    b.ui.onRefreshPicture = [&] {
        if (b.s.PictureOpen == 1)
            b.engine.ProtocolFunc(0x88);
    };
    b.Answering();
    b.s.RefreshChain = RefreshChainFor(b.s); // 5: sheet, then picture
    b.engine.ProtocolFunc(0xF0);
    // The two units are sent to at 10 and 60, and the tick at 110 arms the cascade for 3110. At
    // 1000 the input command is over on the wire but its refreshes are still to come, which is
    // when the break happens.
    b.timers.RunUntil(1000);
    ASSERT_TRUE(b.timers.Armed(TimerId::Cascade));
    GetParam().breakIt(b);
    b.timers.RunToIdle();
    ExpectRestored(b);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, RefreshChainBroken,
    ::testing::Values(ChainBreakCase{"link_closed", [](Bench& b) { b.s.Connected = 0; }},
                      ChainBreakCase{"sheet_closed", [](Bench& b) { b.s.SheetOpen = 0; }},
                      ChainBreakCase{"both_closed",
                                     [](Bench& b) { b.s.SheetOpen = b.s.PictureOpen = 0; }},
                      ChainBreakCase{"tracking_read_refused",
                                     [](Bench& b) {
                                         // The chain ends with tracking, which the
                                         // unit's input does not allow.
                                         b.s.TrackingOpen = 1;
                                         b.s.RefreshChain = 4;
                                         // The unit has to be on InputDvi2 for the chain to go on
                                         // to the tracking refresh, and on InputDvi1 when the
                                         // dialog makes its request. The hook switches it in
                                         // between, so 0x4B is refused and the chain is left
                                         // without a command to end it.
                                         b.s.Displays[1].State = InputDvi2;
                                         b.ui.onRefreshTracking = [&b] {
                                             b.s.Displays[1].State = InputDvi1;
                                             b.engine.ProtocolFunc(0x4B);
                                         };
                                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Engine, QuietCommandInAChainPauseLeavesTheRestoreToTheChain) {
    // The cascade clears the busy flag before the tracking refresh; a quiet
    // converter command in that pause ends with a quiet end step, which must
    // still give the console back.
    Bench b;
    Wall(b.s, 2, 1);
    b.s.TrackingOpen = 1;
    b.s.Displays[1].State = InputDvi2;
    b.Answering();
    b.s.RefreshChain = 4;
    b.engine.ProtocolFunc(0xF0);
    b.timers.RunUntil(3200); // the cascade ran at 3110; tracking is read at 3610
    ASSERT_TRUE(b.timers.Armed(TimerId::DeferredTracking));
    EXPECT_EQ(b.s.ProtocolBusy, 0);
    b.s.TrackingOpen = 0;
    // A silent converter keeps the sequence running for 20 tries at 50 ms, about a second from
    // 3210 on. The tracking refresh due at 3610 thus falls into the middle of it, with its dialog
    // already closed.
    b.wallSilent = true;
    b.s.QuietCommand = 1;
    b.s.ConverterChannel = 1;
    b.engine.ProtocolFuncToDVI(0x6E);
    b.timers.RunToIdle();
    ExpectRestored(b);
}
