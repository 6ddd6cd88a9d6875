#include <gtest/gtest.h>

#include "VirtualHost.h"
#include "engine/ServiceCommands.h"

using namespace novu;
using namespace novu::test;

TEST(ServiceCommands, RefusedValueChangeLeavesNoQuietFlag) {
    // A quiet flag left behind by a refused change would make the end of the
    // running command skip its unlock.
    for (int connected : {0, 1}) {
        Bench b;
        b.s.Connected = connected;
        b.s.ProtocolBusy = connected; // disconnected, or busy with another command
        EXPECT_FALSE(SendQuiet(b.s, b.engine, 0x8A));
        EXPECT_EQ(b.s.QuietCommand, 0);
        EXPECT_TRUE(b.timers.Arms().empty());
    }
}

TEST(ServiceCommands, ValueChangeGoesOutQuietly) {
    Bench b;
    b.Answering();
    b.s.UserBrightness = 51;
    EXPECT_TRUE(SendQuiet(b.s, b.engine, 0x8A));
    b.timers.Advance(400);
    ASSERT_FALSE(b.Frames().empty());
    EXPECT_EQ(b.Frames().front().bytes, B({0x02, 0x8A, 0x03, 0x01, 0x01, 51, 0x03}));
    EXPECT_EQ(b.s.ProtocolBusy, 0);
    EXPECT_TRUE(b.ui.calls.empty()) << "no busy cursor, no locked controls";
}

TEST(ServiceCommands, PollBudgetCoversEveryTransmission) {
    SessionState s;
    s.RtyNum = 20;
    // Request sequence: 20 sends 400 ms apart plus one period, in 200 ms polls.
    EXPECT_GE(PollBudget(s, 200, RequestPeriodMs) * 200, 21 * 400);
    s.RtyNum = 1;
    s.DelayTime = 1000;
    s.LanMode = 0;
    EXPECT_EQ(SinglePeriodMs(s), 1020);
    EXPECT_GE(PollBudget(s, 50, SinglePeriodMs(s)) * 50, 2 * 1020);
    EXPECT_LT(PollBudget(s, 50, SinglePeriodMs(s)) * 50, 2 * 1020 + 200);
    // Polling every millisecond, or with no pause given (taken as one): a poll
    // per millisecond of the four periods.
    s.RtyNum = 3;
    for (int pollMs : {1, 0, -5}) {
        EXPECT_GE(PollBudget(s, pollMs, 100), 4 * 100) << pollMs;
        EXPECT_LT(PollBudget(s, pollMs, 100), 4 * 100 + 200) << pollMs;
    }
}

TEST(ServiceCommands, ARefusedValueChangeKeepsTheUnitsValue) {
    struct Case {
        const char* name;
        int connected, busy;
        bool sequenceArmed; // a quiet change of a moment ago still goes out
    };
    for (const Case& c : {Case{"NoLink", 0, 0, false}, Case{"Busy", 1, 1, false},
                          Case{"SequenceRunning", 1, 0, true}}) {
        Bench b;
        b.s.Connected = c.connected;
        b.s.ProtocolBusy = c.busy;
        b.s.UserContrast = 60;
        if (c.sequenceArmed) {
            ASSERT_TRUE(SendQuietValue(b.s, b.engine, b.s.UserContrast, 61, 0x8B));
        }
        const uint16_t held = b.s.UserContrast;
        EXPECT_FALSE(SendQuietValue(b.s, b.engine, b.s.UserContrast, held + 1, 0x8B)) << c.name;
        EXPECT_EQ(b.s.UserContrast, held) << c.name;
        b.timers.Advance(200);
        for (const Sent& f : b.Frames()) {
            EXPECT_EQ(f.bytes[5], 61) << c.name << ": only the first value leaves";
        }
    }
}
