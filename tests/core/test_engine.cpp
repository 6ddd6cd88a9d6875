// The command engine in virtual time: exact transmission times and bytes.
#include <gtest/gtest.h>

#include "VirtualHost.h"

using namespace novu;
using namespace novu::test;

namespace {

std::vector<long> Times(const std::vector<Sent>& sent) {
    std::vector<long> out;
    for (const auto& f : sent)
        out.push_back(f.at);
    return out;
}

std::vector<int> Addresses(const std::vector<Sent>& sent) {
    std::vector<int> out;
    for (const auto& f : sent)
        out.push_back(f.bytes.size() > 3 ? f.bytes[3] : -1);
    return out;
}

std::vector<long> Every(long first, long step, int count) {
    std::vector<long> out;
    for (int i = 0; i < count; ++i)
        out.push_back(first + step * i);
    return out;
}

void Wall(SessionState& s, int x, int y) {
    s.Xnum = uint16_t(x);
    s.Ynum = uint16_t(y);
    for (int id = 1; id <= x * y; ++id) {
        s.Displays[id].LayoutFrame = {2, 0xDD, 4, uint8_t(id), 1, 0x11, 1, 3};
    }
}

} // namespace

TEST(Engine, SilentUnitGetsRtyNumTransmissionsThenEnds) {
    Bench b;
    b.s.RtyNum = 3;
    b.engine.ProtocolFunc(0x42);
    b.timers.RunToIdle();
    EXPECT_EQ(Times(b.lan.sent), (std::vector<long>{10, 60, 110}));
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
    long endTime; // when the end of command runs
};

class SilentDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(SilentDuration, DefaultsGiveTheStatedLength) {
    const auto& c = GetParam();
    Bench b;
    b.s.LanMode = c.lanMode;
    b.engine.ProtocolFunc(0x42);
    b.timers.RunUntil(c.endTime - 1);
    EXPECT_EQ(b.s.ProtocolBusy, 1);
    b.timers.RunUntil(c.endTime);
    EXPECT_EQ(b.s.ProtocolBusy, 0);
    EXPECT_EQ(Times(b.Frames()), Every(10, c.step, 20));
    if (c.lanMode == 0) {
        EXPECT_EQ(b.timers.Pauses(), std::vector<int>(20, 20));
    } else {
        EXPECT_TRUE(b.timers.Pauses().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, SilentDuration,
                         ::testing::Values(DurationCase{"lan", 1, 50, 1110},
                                           DurationCase{"serial", 0, 70, 1510}),
                         [](const auto& info) { return std::string(info.param.name); });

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
    const auto* end = b.timers.LastArm(TimerId::EndOfCommand);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->ms, 500);
    EXPECT_FALSE(b.timers.LastArm(TimerId::Cascade));
}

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
    for (long t : Every(60, 200, 9))
        expected.push_back(t);
    EXPECT_EQ(Times(b.lan.sent), expected);
    EXPECT_EQ(b.lan.sent[9].bytes[5], 9);
    EXPECT_EQ(b.lan.sent[9].bytes.size(), 13u);
    EXPECT_EQ(b.s.FrameListCount, 0);
    EXPECT_EQ(b.s.FrameList[0][0], 0);
}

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
};

class ConverterBoth : public ::testing::TestWithParam<ConverterBothCase> {};

TEST_P(ConverterBoth, SendsChannelZeroThenOne) {
    const auto& c = GetParam();
    Bench b;
    b.s.RtyNum = 3;
    b.s.ConverterChannel = 2;
    b.wallSilent = !c.answering;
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
                                           ConverterBothCase{"answered", true, {0, 1}}),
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
                                           uint8_t(0xB3), uint8_t(0xB4)));

struct EndCase {
    const char* name;
    int quiet;
    int slideShow;
    int expectQuiet;
    int expectBusy;
    bool expectRestore;
};

class EndOfCommandCases : public ::testing::TestWithParam<EndCase> {};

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
        b.s.Displays[1].State = state;
        b.engine.OnEngineTimer(TimerId::EndOfCommand);
        EXPECT_EQ(b.ui.locks.size(), state == InputDvi2 ? 1u : 0u);
    }
}

TEST(Engine, HaltKillsEveryTimerAndSendsNothing) {
    Bench b;
    b.engine.ProtocolFunc(0x42);
    b.timers.SetTimer(TimerId::Grid, 1000);
    b.s.EngineHalt = 1;
    b.timers.Advance(10);
    EXPECT_TRUE(b.lan.sent.empty());
    EXPECT_FALSE(b.timers.Armed(TimerId::Stepped));
    EXPECT_FALSE(b.timers.Armed(TimerId::Grid));
    EXPECT_TRUE(b.ui.windowTimers.empty());
}

TEST(Engine, SingleSequenceAnswerToSheetCommand) {
    for (int sheetOpen : {1, 0}) {
        Bench b;
        b.s.SheetOpen = sheetOpen;
        b.Answering();
        b.engine.ProtocolFunc(0x7B);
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
