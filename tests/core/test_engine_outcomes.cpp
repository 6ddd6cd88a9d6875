// What the engine tells the console about each unit it addressed (answered,
// or silent through every retry), and how a running command ends when the
// link is closed for good.
#include <gtest/gtest.h>

#include "VirtualHost.h"

using namespace novu;
using namespace novu::test;

namespace {

void Wall(SessionState& s, int x, int y) {
    s.Xnum = uint16_t(x);
    s.Ynum = uint16_t(y);
    for (int id = 1; id <= x * y; ++id) {
        s.Displays[id].LayoutFrame = {2, 0xDD, 4, uint8_t(id), 1, 0x11, 1, 3};
    }
}

using Silence = std::vector<std::pair<int, int>>;

struct OutcomeCase {
    const char* name;
    uint8_t code;
    uint8_t mode;
    std::set<int> silent;
    Silence expectSilent;
    std::vector<int> expectAnswered;
    std::function<void(SessionState&)> prepare;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class UnitOutcomes : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(UnitOutcomes, SilentAfterEveryRetryAnsweredAtOnce) {
    const OutcomeCase& c = GetParam();
    Bench b;
    Wall(b.s, 2, 2);
    b.s.RtyNum = 3;
    b.s.CurrentPDPID = 3;
    b.s.CmndMode = c.mode;
    if (c.prepare) {
        c.prepare(b.s);
    }
    b.Answering(c.silent);
    b.engine.ProtocolFunc(c.code);
    b.timers.RunToIdle();
    EXPECT_EQ(b.ui.silentUnits, c.expectSilent);
    EXPECT_EQ(b.ui.answeredUnits, c.expectAnswered);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, UnitOutcomes,
    ::testing::Values(
        OutcomeCase{"PowerAllUnits", 0x40, ModeAllUnits, {2}, {{2, 0x40}}, {1, 3, 4}, nullptr},
        OutcomeCase{"InfoOneUnitSilent", 0x42, ModeOneUnit, {3}, {{3, 0x42}}, {}, nullptr},
        OutcomeCase{"InfoOneUnitAnswers", 0x42, ModeOneUnit, {}, {}, {3}, nullptr},
        // Nothing answers a broadcast, so it marks nothing.
        OutcomeCase{"PowerBroadcast", 0x40, ModeBroadcast, {1, 2, 3, 4}, {}, {}, nullptr},
        // The input sequence goes to every unit whatever the mode.
        OutcomeCase{"InputEveryUnit", 0xF0, ModeOneUnit, {4}, {{4, 0xDD}}, {1, 2, 3}, nullptr},
        OutcomeCase{"IpSerialReadSingle", 0x75, ModeOneUnit, {3}, {{3, 0x75}}, {}, nullptr},
        OutcomeCase{"StatusRequest", 0x87, ModeOneUnit, {3}, {{3, 0x87}}, {}, nullptr},
        OutcomeCase{"LayoutGroup",
                    0x50,
                    ModeOneUnit,
                    {4},
                    {{4, 0x50}},
                    {2},
                    [](SessionState& s) {
                        s.GroupIdList[0] = 2;
                        s.GroupIdList[1] = 4;
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineOutcomes, SelectedUnitOffTheWallIsNoUnit) {
    Bench b;
    Wall(b.s, 2, 1);
    b.s.RtyNum = 2;
    b.s.CurrentPDPID = 9; // left over from a bigger wall
    b.engine.ProtocolFunc(0x42);
    b.timers.RunToIdle();
    EXPECT_EQ(b.lan.sent.size(), 2u);
    EXPECT_TRUE(b.ui.silentUnits.empty());
}

// ON in all-units mode on a 4 x 3 wall; the link dies while unit 2 is being
// addressed.
struct LinkLossBench : Bench {
    LinkLossBench() {
        Wall(s, 4, 3);
        s.CmndMode = ModeAllUnits;
        Answering({2});
        lan.onWrite = [this](const Bytes& f) {
            if (!linkClosed) {
                Answer(f);
            }
            if (f[3] == 2 && !linkClosed) {
                linkClosed = true;
                timers.At(timers.Now() + 5, [this] { engine.OnLinkClosed(); });
            }
        };
    }
    bool linkClosed = false;
};

TEST(EngineOutcomes, LinkClosedEndsTheRunningCommandAtOnce) {
    LinkLossBench b;
    b.engine.ProtocolFunc(0x40);
    ASSERT_EQ(b.s.ProtocolBusy, 1);
    b.timers.RunToIdle();
    // Unit 1 at 10 ms, unit 2 at 360 ms, closed at 365 ms: nothing more leaves.
    ASSERT_EQ(b.lan.sent.size(), 2u);
    EXPECT_EQ(b.s.ProtocolBusy, 0);
    EXPECT_EQ(b.s.CommandActive, 0);
    EXPECT_EQ(b.s.SequenceActive, 0);
    EXPECT_EQ(b.timers.Now(), 365);
    const std::vector<std::string> tail(b.ui.calls.end() - 2, b.ui.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"normal", "enable"}));
    // Unit 2 was cut off mid-retries, not silent through them.
    EXPECT_TRUE(b.ui.silentUnits.empty());
    EXPECT_EQ(b.ui.answeredUnits, std::vector<int>{1});
}

TEST(EngineOutcomes, LinkClosedEndsEvenWhenAFollowUpMadeTheCommandQuiet) {
    Bench b;
    b.engine.ProtocolFunc(0x80); // auto calibration: its answer makes the command quiet
    b.timers.Advance(10);
    ASSERT_EQ(b.lan.sent.size(), 1u);
    const Bytes answer = Bench::AnswerFor(b.lan.sent[0].bytes);
    b.Deliver(answer);
    ASSERT_EQ(b.s.QuietCommand, 1);
    ASSERT_TRUE(b.timers.Armed(TimerId::DeferredPicture));
    b.engine.OnLinkClosed();
    EXPECT_EQ(b.s.ProtocolBusy, 0);
    EXPECT_EQ(b.s.QuietCommand, 0);
    EXPECT_EQ(b.ui.calls.back(), "enable");
    EXPECT_FALSE(b.timers.Armed(TimerId::DeferredPicture));
    EXPECT_FALSE(b.timers.Armed(TimerId::Stepped));
}

TEST(EngineOutcomes, LinkClosedWhileIdleTouchesNothing) {
    Bench b;
    b.s.OpenLastPending = 1; // the controls stay locked for the design load
    b.engine.OnLinkClosed();
    EXPECT_TRUE(b.ui.calls.empty());
    EXPECT_TRUE(b.ui.locks.empty());
}

} // namespace
