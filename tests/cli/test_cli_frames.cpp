// What a command of novu-cli puts on the wire, run on the console's engine
// in virtual time: the same frames the console's controls send, in the same
// order and spacing, and what each addressed unit is reported to have done.
#include <gtest/gtest.h>

#include "CliBench.h"
#include "tools/cli/CliReport.h"

using namespace novu;
using namespace novu::cli;
using namespace novu::cli::test;
using novu::test::B;

namespace {

struct WireCase {
    const char* name;
    const char* args;
    int columns, rows;
    std::vector<Bytes> frames; // every frame sent, in order
};

void PrintTo(const WireCase& c, std::ostream* os) {
    *os << c.name;
}

class Wire : public ::testing::TestWithParam<WireCase> {};

TEST_P(Wire, FramesAsTheConsoleSendsThem) {
    const WireCase& c = GetParam();
    CliBench b;
    const RunOutcome out = b.Run(Words(c.args), c.columns, c.rows);
    std::vector<Bytes> sent;
    for (const auto& f : b.lan.sent) {
        sent.push_back(f.bytes);
    }
    EXPECT_EQ(sent, c.frames);
    EXPECT_EQ(ExitCodeOf(b.plan, out), Exit::Ok);
    EXPECT_EQ(b.s.ProtocolBusy, 0); // the command ended as the console's would
}

INSTANTIATE_TEST_SUITE_P(
    Cli, Wire,
    ::testing::Values(
        WireCase{"PowerOneUnit", "power on --unit 3", 2, 2, {B({2, 0x40, 2, 3, 1, 3})}},
        WireCase{"PowerAll",
                 "power off --all",
                 2,
                 1,
                 {B({2, 0x41, 2, 1, 1, 3}), B({2, 0x41, 2, 2, 1, 3})}},
        WireCase{"PowerBroadcast", "power off --broadcast", 2, 2, {B({2, 0x41, 1, 0, 3})}},
        WireCase{"DefaultIsUnitOne", "info", 2, 2, {B({2, 0x42, 2, 1, 1, 3})}},
        WireCase{"Brightness",
                 "picture set brightness 42 --unit 2",
                 2,
                 1,
                 {B({2, 0x8A, 3, 2, 1, 42, 3})}},
        WireCase{"BrightnessBroadcast",
                 "picture set brightness 7 --broadcast",
                 2,
                 1,
                 {B({2, 0x8A, 2, 0, 7, 3})}},
        WireCase{"RgbGainWord",
                 "picture set rgb-gain-r 291 --unit 1",
                 1,
                 1,
                 {B({2, 0xB5, 4, 1, 1, 0x01, 0x23, 3})}},
        // A service row has no all-units form: one command per unit.
        WireCase{"ServiceRowAll",
                 "picture set wb-gain-b 200 --all",
                 2,
                 1,
                 {B({2, 0xAE, 3, 1, 1, 200, 3}), B({2, 0xAE, 3, 2, 1, 200, 3})}},
        WireCase{"StatusAll",
                 "status --all",
                 3,
                 1,
                 {B({2, 0x87, 2, 1, 1, 3}), B({2, 0x87, 2, 2, 1, 3}), B({2, 0x87, 2, 3, 1, 3})}},
        WireCase{"TrackingRead", "tracking --unit 2", 2, 1, {B({2, 0x4B, 2, 2, 1, 3})}},
        WireCase{
            "TrackingValue", "tracking set frequency -50", 1, 1, {B({2, 0x4C, 3, 1, 1, 0x4D, 3})}},
        WireCase{"FanCheck", "fan check", 1, 1, {B({2, 0xE8, 3, 1, 1, 1, 3})}},
        WireCase{
            "FanUncheckBroadcast", "fan uncheck --broadcast", 1, 1, {B({2, 0xE8, 2, 0, 0, 3})}},
        // One unit takes its input as a group of its own, as a drag over its cell sends it.
        WireCase{"InputOneUnit", "input pc --unit 3", 2, 2, {B({2, 0xDE, 4, 3, 1, 0x11, 1, 3})}},
        WireCase{"InputAll",
                 "input video --all",
                 2,
                 1,
                 {B({2, 0xE2, 4, 1, 1, 0x11, 1, 3}), B({2, 0xE2, 4, 2, 1, 0x11, 1, 3})}},
        WireCase{
            "InputBroadcast", "input dvi --broadcast", 2, 2, {B({2, 0xDD, 4, 0, 0x11, 0, 1, 3})}},
        WireCase{"ConverterOsd", "converter osd up", 1, 1, {B({2, 0x6E, 2, 101, 1, 3})}},
        WireCase{"ConverterAspect",
                 "converter --id 9 --channel 2 aspect 4:3",
                 1,
                 1,
                 {B({2, 0x95, 3, 109, 0, 2, 3})}},
        WireCase{"ConverterOutput",
                 "converter output 1706x960@60",
                 1,
                 1,
                 {B({2, 0xA2, 3, 101, 1, 16, 3})}},
        WireCase{"ConverterTracking",
                 "converter tracking set frequency -50",
                 1,
                 1,
                 {B({2, 0x4C, 3, 101, 1, 0x4D, 3})}},
        // Both channels: the engine's own run, DVIC2 first.
        WireCase{"ConverterBoth",
                 "converter --channel all sync lock",
                 1,
                 1,
                 {B({2, 0x6C, 2, 101, 0, 3}), B({2, 0x6C, 2, 101, 1, 3})}},
        WireCase{"ConverterReadBoth",
                 "converter --channel all status",
                 1,
                 1,
                 {B({2, 0x87, 2, 101, 1, 3}), B({2, 0x87, 2, 101, 0, 3})}},
        WireCase{"Raw", "raw 02 42 02 01 01 03", 1, 1, {B({2, 0x42, 2, 1, 1, 3})}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliWire, PowerAllKeepsTheEnginesSpacing) {
    CliBench b;
    b.Run(Words("power on --all"), 2, 2);
    ASSERT_EQ(b.lan.sent.size(), 4u);
    // First tick 10 ms after the call, then one unit every 350 ms.
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(b.lan.sent[k].bytes[3], k + 1);
        EXPECT_EQ(b.lan.sent[k].at, 10 + 350 * long(k));
    }
}

TEST(CliWire, ASilentUnitGetsEveryRetryAndIsNamed) {
    CliBench b;
    b.wall.silent = {2};
    const RunOutcome out = b.Run(Words("power on --all"), 3, 1, 3);
    ASSERT_EQ(out.targets.size(), 3u);
    using S = TargetOutcome::State;
    EXPECT_EQ(out.targets[0].state, S::Answered);
    EXPECT_EQ(out.targets[1].state, S::Silent);
    EXPECT_EQ(out.targets[2].state, S::Answered);
    int toUnit2 = 0;
    for (const auto& f : b.lan.sent) {
        toUnit2 += f.bytes[3] == 2;
    }
    EXPECT_EQ(toUnit2, 3);
    EXPECT_EQ(ExitCodeOf(b.plan, out), Exit::Silent);
    const Report report{b.request, b.settings, b.plan, out, "lan 127.0.0.1:1"};
    EXPECT_NE(JsonText(report).find("\"silent\":[{\"unit\":2}]"), std::string::npos)
        << JsonText(report);
    EXPECT_NE(HumanText(report).find("unit 2 did not answer (3 transmissions)"), std::string::npos);
}

TEST(CliWire, ProgressCountsEveryAddressedUnitOnce) {
    CliBench b;
    b.wall.silent = {1};
    std::vector<std::pair<int, int>> seen; // unit, done
    b.runner.SetProgress([&](const TargetOutcome& t, int done, int total) {
        EXPECT_EQ(total, 3);
        seen.emplace_back(t.target.unit, done);
    });
    b.Run(Words("status --all"), 3, 1);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 3}}));
}

TEST(CliWire, EachUnitsOwnAnswerIsKept) {
    CliBench b;
    const RunOutcome out = b.Run(Words("status --all"), 2, 1);
    ASSERT_EQ(out.targets.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        ASSERT_GE(out.targets[std::size_t(k)].answer.size(), 4u);
        EXPECT_EQ(out.targets[std::size_t(k)].answer[1], 0x87);
        EXPECT_EQ(out.targets[std::size_t(k)].answer[3], k + 1);
    }
}

TEST(CliWire, ASilentConverterChannelIsNamed) {
    CliBench b;
    b.wall.silent = {101};
    const RunOutcome out = b.Run(Words("converter --channel all osd set"), 1, 1, 2);
    EXPECT_EQ(b.lan.sent.size(), 4u); // two transmissions per channel
    const Report report{b.request, b.settings, b.plan, out, "lan 127.0.0.1:1"};
    EXPECT_EQ(ExitCodeOf(b.plan, out), Exit::Silent);
    EXPECT_NE(JsonText(report).find(
                  "\"silent\":[{\"converter\":1,\"channel\":\"DVIC2\"},{\"converter\":1,"
                  "\"channel\":\"DVIC1\"}]"),
              std::string::npos)
        << JsonText(report);
}

TEST(CliWire, RawWithoutAnAnswerIsSilent) {
    CliBench b;
    b.wall.silent = {1};
    const RunOutcome out = b.Run(Words("--wait 200 raw 02 42 02 01 01 03"), 1, 1);
    EXPECT_EQ(b.lan.sent.size(), 1u); // a raw send is never repeated
    EXPECT_TRUE(out.frames.empty());
    EXPECT_EQ(ExitCodeOf(b.plan, out), Exit::Silent);
}

TEST(CliWire, ALinkClosedForGoodEndsTheRunAtOnce) {
    CliBench b;
    b.wall.silent = {1, 2, 3, 4};
    b.clock.At(100, [&] { b.runner.LinkClosed("closed by the peer"); });
    const RunOutcome out = b.Run(Words("power on --all"), 4, 1, 20);
    EXPECT_TRUE(out.linkLost);
    EXPECT_LT(b.clock.Now(), 2000); // not 4 units x 20 retries x 350 ms
    EXPECT_EQ(out.targets.back().state, TargetOutcome::State::NotReached);
    EXPECT_EQ(ExitCodeOf(b.plan, out), Exit::Link);
}

} // namespace

// The run ends once the outcome is certain and only the end of command is
// left; what the engine would still send in that pause is nothing.
TEST(CliWire, TheRunEndsWithoutTheEndOfCommandPause) {
    struct Case {
        const char* args;
        std::size_t frames;
    };
    for (const Case c :
         {Case{"status --unit 1", 1}, Case{"power on --all", 2}, Case{"power on --broadcast", 1}}) {
        CliBench b;
        b.Run(Words(c.args), 2, 1);
        ASSERT_EQ(b.lan.sent.size(), c.frames) << c.args;
        // The engine's end step comes 100..500 ms after the tick that saw
        // the last answer; the run is over before it.
        EXPECT_LE(b.idleAt - b.returnedAt, 500) << c.args;
        EXPECT_GE(b.idleAt - b.returnedAt, 100) << c.args;
        EXPECT_EQ(b.sentBeforeReturn, c.frames) << c.args;
    }
}

TEST(CliWire, AListOfUnitsIsAddressedInTheOrderGiven) {
    CliBench b;
    const RunOutcome out = b.Run(Words("--unit 4,1-2 power on"), 2, 2);
    std::vector<int> addressed;
    for (const auto& f : b.lan.sent) {
        addressed.push_back(f.bytes[3]);
    }
    EXPECT_EQ(addressed, (std::vector<int>{4, 1, 2}));
    EXPECT_EQ(ExitCodeOf(b.plan, out), Exit::Ok);
}

// A stop (SIGINT, SIGTERM or the time limit) lets no further frame out;
// what settled before it is kept and the rest is not reached.
TEST(CliWire, AStopSendsNoFurtherFrame) {
    CliBench b;
    // After unit 2's frame at 360 ms, before the tick that would see its answer.
    b.clock.At(400, [&] { b.runner.Stop(2); });
    const RunOutcome out = b.Run(Words("power on --all"), 4, 1);
    ASSERT_EQ(b.lan.sent.size(), 2u);
    EXPECT_EQ(out.targets[0].state, TargetOutcome::State::Answered);
    EXPECT_EQ(out.targets[3].state, TargetOutcome::State::NotReached);
    EXPECT_EQ(int(ExitCodeOf(b.plan, out)), 130);
    const Report report{b.request, b.settings, b.plan, out, "lan 127.0.0.1:1"};
    EXPECT_NE(SummaryJson(report).find("\"notReached\":[{\"unit\":2},{\"unit\":3},{\"unit\":4}]"),
              std::string::npos)
        << SummaryJson(report);

    CliBench limited;
    limited.wall.silent = {1};
    limited.clock.At(100, [&] { limited.runner.Stop(0, 100); });
    const RunOutcome late = limited.Run(Words("status"), 1, 1, 20);
    EXPECT_EQ(limited.lan.sent.size(), 1u); // the request sequence resends every 400 ms
    EXPECT_TRUE(late.timedOut);
    EXPECT_EQ(ExitCodeOf(limited.plan, late), Exit::Failure);
}
