// The one runner on virtual time against a scripted wall: what each
// addressed unit did, when the frames went, and how a run ends when the
// link goes, when it is stopped, and when nothing answers a broadcast.
#include <gtest/gtest.h>

#include "WallBench.h"
#include "engine/GridLayout.h"
#include "wall/Results.h"

using namespace novu;
using namespace novu::wall;
using namespace novu::wall::test;

namespace {

using State = TargetOutcome::State;

// The progress callback hears a unit once it has settled, with the running count, so the pairs
// climb from (1,1) to (3,3) in wall order. The spacing checked here is what the link and stop
// tests below rely on when they pick their moments.
TEST(Runner, EveryUnitAnswersInTurnAtTheEnginesSpacing) {
    WallBench b(3, 1);
    std::vector<std::pair<int, int>> progress; // unit, settled
    b.runner.SetProgress([&](const TargetOutcome& t, int settled, int total) {
        EXPECT_EQ(total, 3);
        progress.emplace_back(t.target.unit, settled);
    });
    const RunOutcome out = b.Run(BuildPlan(PowerCommand(true), AllUnits(), b.settings));
    EXPECT_EQ(States(out), (std::vector<State>{State::Answered, State::Answered, State::Answered}));
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 3}}));
    ASSERT_EQ(b.lan.sent.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        // Byte 3 of a frame to one unit holds the unit's ID, so k = 0 must be the frame to unit 1.
        EXPECT_EQ(b.lan.sent[k].bytes[3], k + 1);
        // With k = 0, 1 and 2 the frames leave at 10, 360 and 710 ms on the virtual clock.
        EXPECT_EQ(b.lan.sent[k].at, 10 + 350 * long(k));
    }
    EXPECT_FALSE(out.timedOut);
    EXPECT_FALSE(b.runner.Running());
}

TEST(Runner, ASilentUnitGetsEveryRetryTheOthersAnswer) {
    // The third argument is the number of transmissions a unit gets before it counts as silent,
    // here 3.
    WallBench b(3, 1, 3);
    b.wall.silent = {2};
    const RunOutcome out = b.Run(BuildPlan(StatusCommand(), AllUnits(), b.settings));
    EXPECT_EQ(States(out), (std::vector<State>{State::Answered, State::Silent, State::Answered}));
    int toUnit2 = 0;
    for (const Bytes& f : b.Frames()) {
        toUnit2 += f[3] == 2;
    }
    EXPECT_EQ(toUnit2, 3);
    // Each answered unit keeps its own answer.
    EXPECT_EQ(out.targets[0].answer, StatusAnswer(1));
    EXPECT_EQ(out.targets[2].answer, StatusAnswer(3));
}

TEST(Runner, ASilentConverterChannelIsSilentWhenTheEngineGivesUp) {
    WallBench b(1, 1, 2);
    b.wall.silent = {101};
    Aim both;
    both.channel = ChannelBoth;
    const RunOutcome out =
        b.Run(BuildPlan(wall::ConverterCommand(0x6C, "sync lock"), both, b.settings));
    ASSERT_EQ(out.targets.size(), 2u);
    // An aim at both channels becomes two targets, with DVIC2 addressed first.
    EXPECT_EQ(out.targets[0].target, (Target{0, ChannelDvic2}));
    EXPECT_EQ(States(out), (std::vector<State>{State::Silent, State::Silent}));
    EXPECT_EQ(b.Frames().size(), 4u); // two transmissions per channel
}

TEST(Runner, ALinkClosedMidRunLeavesTheRestNotReached) {
    WallBench b(3, 1);
    // A unit of --all is reported answered when the engine moves on to the next.
    b.clock.At(400, [&] { b.runner.LinkClosed("the connection to 127.0.0.1:9761 was closed"); });
    const RunOutcome out = b.Run(BuildPlan(PowerCommand(true), AllUnits(), b.settings));
    EXPECT_TRUE(out.linkLost);
    EXPECT_EQ(out.linkProblem, "the connection to 127.0.0.1:9761 was closed");
    // Frames leave at 10 and 360 ms, so at 400 unit 2 has been sent its frame but the engine has
    // not moved on from it. It therefore counts as not reached, just like unit 3, which was sent
    // nothing.
    EXPECT_EQ(States(out),
              (std::vector<State>{State::Answered, State::NotReached, State::NotReached}));
    EXPECT_EQ(b.endedAt, 400); // at once, not when the engine would have ended
    b.clock.Advance(5000);
    EXPECT_EQ(b.lan.sent.size(), 2u); // nothing left after the link went
    // A later run on the lost link ends at once, unsent.
    const RunOutcome later = b.Run(BuildPlan(InfoCommand(), Units({1}), b.settings));
    EXPECT_TRUE(later.linkLost);
    EXPECT_EQ(States(later), (std::vector<State>{State::NotReached}));
    EXPECT_EQ(b.lan.sent.size(), 2u);
    // The lost state outlives the run that met it. Without this call the next run would end at
    // once and unsent, as the one above did.
    b.runner.LinkOpened();
    EXPECT_EQ(States(b.Run(BuildPlan(InfoCommand(), Units({1}), b.settings))),
              (std::vector<State>{State::Answered}));
}

TEST(Runner, AStopEndsTheRunAndNoFurtherFrameLeaves) {
    WallBench b(3, 1);
    // At 750 ms all three frames have left, the last at 710, but unit 3 has not settled. The stop
    // leaves it NotReached and the count of sent frames stays at 3.
    b.clock.At(750, [&] { b.runner.Stop(15); });
    const RunOutcome out = b.Run(BuildPlan(PowerCommand(false), AllUnits(), b.settings));
    EXPECT_EQ(out.signal, 15);
    EXPECT_EQ(States(out),
              (std::vector<State>{State::Answered, State::Answered, State::NotReached}));
    b.clock.Advance(5000);
    EXPECT_EQ(b.lan.sent.size(), 3u);
}

TEST(Runner, ABroadcastGoesOutOnceAndNothingWaitsForAnAnswer) {
    WallBench b(2, 2);
    const Plan plan = BuildPlan(PowerCommand(false), Broadcast(), b.settings);
    EXPECT_TRUE(plan.broadcast);
    EXPECT_TRUE(plan.targets.empty());
    const RunOutcome out = b.Run(plan);
    // Byte 3, the unit ID in a frame to one unit, is 0 in the broadcast.
    EXPECT_EQ(b.Frames(), (std::vector<Bytes>{{2, 0x41, 1, 0, 3}}));
    EXPECT_TRUE(out.targets.empty());
    EXPECT_FALSE(out.timedOut);
    EXPECT_LT(b.endedAt, 2000);
}

TEST(Runner, ADesignLaysOutTheWallThenItsGroupsEachUnitCountedOnce) {
    WallBench b(3, 1);
    b.wall.silent = {3};
    WallCommand design;
    design.kind = WallCommand::Kind::Design;
    design.targets.kind = Targets::Kind::All;
    design.input = Input::Video;
    // Units 2 and 3 are addressed by both jobs, so they each have two outcomes to be merged in the
    // result.
    design.groups = {{2, 3, Input::Pc}};
    const Plan plan = PlanFor(design, b.settings);
    ASSERT_EQ(plan.error, "");
    ASSERT_EQ(plan.jobs.size(), 2u);
    EXPECT_EQ(plan.jobs[0].entry, Job::Entry::Play);
    EXPECT_EQ(plan.jobs[1].entry, Job::Entry::Layout);
    // PLAY's three units, then the group's two.
    EXPECT_EQ(plan.targets.size(), 5u);
    const RunOutcome out = b.Run(plan);
    const std::vector<Bytes> frames = b.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front()[1], CmdInputVideo); // PLAY on the design's input first
    EXPECT_EQ(frames.back()[1], CmdInputDvi2);   // the group on PC last
    // The outcomes hold five targets, but the result counts units: 2 answered both times, 3 was
    // silent both times, which gives 2 of 3 and not 3 of 5.
    const wall::CommandResult r = ResultOf(design, plan, out);
    EXPECT_EQ(r.answered, (std::vector<int>{1, 2}));
    EXPECT_EQ(r.silent, (std::vector<int>{3}));
    EXPECT_EQ(r.text, "DESIGN: 2 of 3 answered; 3 silent");
}

TEST(Runner, ACommandTheEngineRefusesEndsThePlanUnsent) {
    WallBench b(3, 1);
    b.s.Connected = 0; // the engine takes no command without a link
    const RunOutcome out = b.Run(BuildPlan(StatusCommand(), AllUnits(), b.settings));
    EXPECT_EQ(out.boxes, std::vector<std::string>{"the engine refused the command"});
    // NotReached and not Silent: no frame went out, so no unit can have failed to answer.
    EXPECT_EQ(States(out),
              (std::vector<State>{State::NotReached, State::NotReached, State::NotReached}));
    EXPECT_TRUE(b.lan.sent.empty());
    EXPECT_EQ(b.endedAt, 0); // nothing to wait for
}

TEST(Runner, ARunWaitsForTheEngineToEndThePreviousOne) {
    WallBench b(1, 1);
    JobRunner::Options early;
    // The run may end as soon as its outcome is settled, while the engine's own timers are still
    // pending. That leaves the engine busy when the next run is started.
    early.endWhenCertain = true;
    b.Run(BuildPlan(PowerCommand(true), Units({1}), b.settings), early);
    // Kept before the second Run so that the comparison below is with the end of the first.
    const long firstEnded = b.endedAt;
    ASSERT_FALSE(b.timers.Idle()); // the end of command is still to come
    b.Run(BuildPlan(PowerCommand(false), Units({1}), b.settings));
    ASSERT_EQ(b.lan.sent.size(), 2u);
    EXPECT_GT(b.lan.sent[1].at, firstEnded);
    EXPECT_EQ(b.s.ProtocolBusy, 0);
}

TEST(Runner, RawCollectsWhatComesBackWithinItsWait) {
    WallBench b(1, 1);
    JobRunner::Options wait;
    wait.rawWaitMs = 200;
    const RunOutcome out =
        b.Run(BuildPlan(RawCommand({2, 0x42, 2, 1, 1, 3}), Aim{}, b.settings), wait);
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(out.frames[0], Answer(0x42, {1, 1}));
    // The same bytes again with the unit silent: after the 200 ms the run must end by itself with
    // both lists empty, carrying nothing over from the first run.
    b.wall.silent = {1};
    const RunOutcome none =
        b.Run(BuildPlan(RawCommand({2, 0x42, 2, 1, 1, 3}), Aim{}, b.settings), wait);
    EXPECT_TRUE(none.frames.empty());
    EXPECT_TRUE(none.receivedBytes.empty());
}

TEST(Runner, TheSafetyBoundCountsABroadcastAsOneTarget) {
    RunSettings s;
    s.retries = 3;
    s.delay = 50;
    Job broadcast;
    // With a delay of 50 each transmission is allowed 440 ms, so 3 of them plus the fixed 10000
    // give 11320 ms. The job has no targets, and counting none would leave just the fixed part.
    EXPECT_EQ(JobBoundMs(broadcast, s), 3 * 440 + 10000);
    Job four;
    four.targets = {{1, -1}, {2, -1}, {3, -1}, {4, -1}};
    s.delay = 1000;
    // With a delay of 1000 a transmission is allowed 1040 ms: 4 targets times 3 transmissions
    // times 1040, plus 10000, give 22480 ms.
    EXPECT_EQ(JobBoundMs(four, s), 4 * 3 * 1040 + 10000);
}

// One row of the merge table: the outcomes of a single unit in the order they came, and the one
// state they must fold into.
struct MergeCase {
    const char* name;
    std::vector<State> states; // one unit addressed in turn
    State merged;
};

// Silent is paired with each other state in both orders, so the result must follow the rank of the
// states and not which outcome came last.
TEST(MergedByUnit, SilentOutranksNotReachedOutranksAnswered) {
    const MergeCase cases[] = {
        {"AnsweredTwice", {State::Answered, State::Answered}, State::Answered},
        {"SilentToTheGroup", {State::Answered, State::Silent}, State::Silent},
        {"SilentToPlay", {State::Silent, State::Answered}, State::Silent},
        {"GroupNotReached", {State::Answered, State::NotReached}, State::NotReached},
        {"SilentThenCutShort", {State::Silent, State::NotReached}, State::Silent},
        {"CutShortThenSilent", {State::NotReached, State::Silent}, State::Silent},
    };
    for (const MergeCase& c : cases) {
        // Unit 7 comes first and answers once, to show that a neighbour is left alone and that the
        // order is that of addressing, not of the IDs: 7 stays ahead of 4.
        std::vector<TargetOutcome> targets{{{7, -1}, State::Answered, {1}}};
        for (const State s : c.states) {
            // An answer is attached just to the outcomes that are Answered, as a run would leave
            // them.
            targets.push_back({{4, -1}, s, s == State::Answered ? Bytes{2} : Bytes{}});
        }
        const auto merged = MergedByUnit(targets);
        ASSERT_EQ(merged.size(), 2u) << c.name;
        EXPECT_EQ(merged[0].target.unit, 7) << c.name; // in the order first addressed
        EXPECT_EQ(merged[1].state, c.merged) << c.name;
    }
}

} // namespace
