// What the status line says about a command: how far it has got, how it
// ended, what was refused; and the operator's cancel, which must stop the
// wire at once and give the console back as the command's own end would.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "VirtualHost.h"
#include "engine/CommandReport.h"
#include "engine/DisplayCommands.h"
#include "engine/EngineTimers.h"
#include "engine/GridLayout.h"

using namespace novu;
using namespace novu::test;

namespace {

// ---------------------------------------------------------------- texts

struct TextCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in its suite.
    const char* name;
    CommandResult result;
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds a result as the engine would report it at a command's end. The lists hold unit numbers;
// reached is the position at which a command that was stopped early stood, and means nothing for
// one that ran to its end.
CommandResult Units(const char* name, int count, std::vector<int> answered, std::vector<int> silent,
                    CommandEnd end = CommandEnd::Done, int reached = 0) {
    CommandResult r;
    r.name = name;
    r.count = count;
    // A one-unit text names its unit, so the number is taken from whichever list holds it. With
    // both lists empty, as in a cancel before the answer, it falls back to 5, which is the unit
    // those expected texts name.
    r.unit = count == 1 && !answered.empty() ? answered[0]
             : count == 1 && !silent.empty() ? silent[0]
                                             : 5;
    r.answered = std::move(answered);
    r.silent = std::move(silent);
    r.end = end;
    r.reached = reached;
    return r;
}

// Both ends are included: Range(1, 6) is six units, and Range(1, 225, {7, 12}) leaves 223.
std::vector<int> Range(int first, int last, std::vector<int> except = {}) {
    std::vector<int> out;
    for (int id = first; id <= last; ++id) {
        if (std::find(except.begin(), except.end(), id) == except.end()) {
            out.push_back(id);
        }
    }
    return out;
}

// For results that are not about single units; the silent list stays empty, so a missing answer
// shows only as a count above the number answered.
CommandResult Of(ResultKind kind, const char* name, int count, std::vector<int> answered,
                 CommandEnd end = CommandEnd::Done) {
    CommandResult r = Units(name, count, std::move(answered), {}, end);
    r.kind = kind;
    return r;
}

class ResultTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ResultTexts, SayHowTheCommandEnded) {
    EXPECT_EQ(ResultText(GetParam().result), GetParam().text);
}

// At most five silent units are named and the rest counted: 5 to 12 are eight units, so five
// numbers and "3 more". For a converter the count is channels, and the text gives how many
// answered, not which: {2} reads as 1 of 2.
INSTANTIATE_TEST_SUITE_P(
    Report, ResultTexts,
    ::testing::Values(
        TextCase{"OneUnitAnswered", Units("INFO", 1, {5}, {}), "INFO: unit 5 answered"},
        TextCase{"OneUnitSilent", Units("INFO", 1, {}, {5}), "INFO: unit 5 silent"},
        TextCase{"EveryUnitAnswered", Units("ON", 225, Range(1, 225), {}),
                 "ON: 225 of 225 answered"},
        TextCase{"TwoSilent", Units("ON", 225, Range(1, 225, {7, 12}), {7, 12}),
                 "ON: 223 of 225 answered; 7 and 12 silent"},
        TextCase{"ThreeSilent", Units("OFF", 9, Range(1, 6), {7, 8, 9}),
                 "OFF: 6 of 9 answered; 7, 8 and 9 silent"},
        TextCase{"ManySilentAreCounted", Units("ON", 12, Range(1, 4), Range(5, 12)),
                 "ON: 4 of 12 answered; 5, 6, 7, 8, 9 and 3 more silent"},
        TextCase{"Broadcast", Of(ResultKind::Broadcast, "ON", 0, {}),
                 "Broadcast ON sent (no answers expected)"},
        TextCase{"CancelledHalfWay", Units("ON", 100, Range(1, 39), {}, CommandEnd::Cancelled, 40),
                 "ON cancelled at unit 40 of 100: 39 of 100 answered"},
        TextCase{"CancelledBeforeTheOneUnitAnswered",
                 Units("INFO", 1, {}, {}, CommandEnd::Cancelled, 1),
                 "INFO cancelled before unit 5 answered"},
        TextCase{"LinkClosed", Units("input", 4, {1}, {}, CommandEnd::LinkClosed, 2),
                 "input stopped, link closed, at unit 2 of 4: 1 of 4 answered"},
        TextCase{"Disconnected", Units("OFF", 4, {1, 2}, {}, CommandEnd::Abandoned, 3),
                 "OFF stopped by disconnect at unit 3 of 4: 2 of 4 answered"},
        TextCase{"ConverterAnswered", Of(ResultKind::Converter, "converter read", 1, {1}),
                 "converter read: answered"},
        TextCase{"ConverterSilent", Of(ResultKind::Converter, "converter read", 1, {}),
                 "converter read: no answer"},
        TextCase{"ConverterBothChannels", Of(ResultKind::Converter, "converter read", 2, {2}),
                 "converter read: 1 of 2 channels answered"},
        TextCase{"RawSend", Of(ResultKind::Raw, "data view frame", 0, {}), "data view frame sent"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Report, ProgressAndTimeLeft) {
    // The time is rounded up to whole seconds: 66850 ms become 67 s, shown as 1 min 7 s.
    EXPECT_EQ(ProgressText({"ON", 37, 225, 66850}), "ON: unit 37 of 225, 1 min 7 s left");
    // These values sit on both sides of each change of form: below one second no number is given,
    // 1001 ms already count as 2 s, and minutes start at exactly 60 s, with the seconds kept even
    // when they are 0.
    const std::pair<int, const char*> times[] = {
        {0, "under 1 s left"}, {999, "under 1 s left"}, {1000, "1 s left"},
        {1001, "2 s left"},    {59000, "59 s left"},    {60000, "1 min 0 s left"},
    };
    for (const auto& [ms, text] : times) {
        EXPECT_EQ(TimeLeftText(ms), text) << ms;
    }
}

// A leading "dmc" is dropped, the rest is split before each capital and put in lower case. A name
// without that prefix is kept whole behind "converter".
TEST(Report, ConverterNamesInWords) {
    EXPECT_EQ(ConverterOperatorName("dmcTrackingManualGet"), "converter tracking manual get");
    EXPECT_EQ(ConverterOperatorName("dmcInformation"), "converter information");
    EXPECT_EQ(ConverterOperatorName("plain"), "converter plain");
}

TEST(Report, Refusals) {
    EXPECT_EQ(RefusalText(RefusalReason::Busy), "refused: a command is running");
    EXPECT_EQ(RefusalText(RefusalReason::NotConnected), "refused: not connected");
}

// ---------------------------------------------------------------- engine

struct Watcher : ICommandWatcher {
    void CommandProgressed(const CommandProgress& p) override { progress.push_back(p); }
    void CommandEnded(const CommandResult& r) override {
        // Ends and refusals go into the same list as texts, so a test can check their order as the
        // operator would read them.
        results.push_back(ResultText(r));
        ended.push_back(r);
    }
    void CommandRefused(RefusalReason reason) override { results.push_back(RefusalText(reason)); }
    std::vector<CommandProgress> progress;
    std::vector<std::string> results;
    // The full results are kept as well, for what the text leaves out, such as the end of a raw
    // send.
    std::vector<CommandResult> ended;
};

struct WatchedBench : Bench {
    // Sets up a wall of x by y units numbered from 1, with unit 5 selected. RtyNum 3 means three
    // transmissions in all to a silent unit, and DelayTime 50 puts 50 ms between the frames of an
    // ordinary sequence; the expected frame counts and times below rest on both.
    explicit WatchedBench(int x = 3, int y = 3) {
        s.Xnum = uint16_t(x);
        s.Ynum = uint16_t(y);
        for (int id = 1; id <= x * y; ++id) {
            // Every unit's frame carries its own number in the fourth byte, which is where the
            // tests read the addressee of a sent frame.
            s.Displays[id].LayoutFrame = {2, 0xDD, 4, uint8_t(id), 1, 0x11, 1, 3};
        }
        s.RtyNum = 3;
        s.DelayTime = 50;
        s.CurrentPDPID = 5;
        engine.SetWatcher(&watcher);
    }
    // The console after a command's end: nothing armed, nothing busy, the
    // cursor normal and the controls enabled.
    void ExpectGivenBack() {
        EXPECT_EQ(engine.ArmedSequence(), 0);
        EXPECT_FALSE(engine.Running().has_value());
        EXPECT_EQ(s.ProtocolBusy, 0);
        EXPECT_EQ(s.CommandActive, 0);
        EXPECT_EQ(s.SequenceActive, 0);
        EXPECT_EQ(s.QuietCommand, 0);
        ASSERT_GE(ui.calls.size(), 2u);
        EXPECT_NE(std::find(ui.calls.end() - 3, ui.calls.end(), "normal"), ui.calls.end());
        // Enabling the controls must be the last call, so that the operator cannot start a command
        // while the console is still being put back.
        EXPECT_EQ(ui.calls.back(), "enable");
    }
    Watcher watcher;
};

TEST(EngineResults, EveryUnitOfALargeWallAndItsSilentOnes) {
    WatchedBench b(15, 15);
    b.s.CmndMode = ModeAllUnits;
    b.Answering({7, 12});
    b.engine.ProtocolFunc(Lcd::PowerOn);
    b.timers.RunToIdle();
    EXPECT_EQ(b.watcher.results,
              std::vector<std::string>{"ON: 223 of 225 answered; 7 and 12 silent"});
    // Every unit in turn, at the power sequence's pace; a silent unit is
    // reported again at each resend, with its resends left counted in.
    std::vector<int> units;
    std::vector<int> unit7Left;
    for (const CommandProgress& p : b.watcher.progress) {
        // A resend reports the same unit again, so only a change of unit is added; the list then
        // shows that each unit had its turn once and that none was skipped.
        if (units.empty() || units.back() != p.unit) {
            units.push_back(p.unit);
        }
        if (p.unit == 7) {
            unit7Left.push_back(p.msLeft);
        }
    }
    ASSERT_EQ(units.size(), 225u);
    EXPECT_EQ(units.back(), 225);
    ASSERT_GE(unit7Left.size(), 3u) << testing::PrintToString(unit7Left);
    // The first report of unit 7 does not yet expect silence. Once the answer is missing, the
    // resends are added to the time left, so it goes up once and from then on must not rise again.
    EXPECT_GT(unit7Left[1], unit7Left[0]);
    EXPECT_TRUE(std::is_sorted(unit7Left.begin() + 1, unit7Left.end(), std::greater<>()));
    // 79 s for 225 units is about 350 ms a unit, the pace of the power sequence and not the
    // bench's DelayTime of 50 ms.
    EXPECT_EQ(ProgressText(b.watcher.progress.front()), "ON: unit 1 of 225, 1 min 19 s left");
    EXPECT_EQ(ProgressText(b.watcher.progress.back()), "ON: unit 225 of 225, under 1 s left");
}

TEST(EngineResults, OneUnitBroadcastAndRefusals) {
    WatchedBench b;
    b.Answering();
    b.engine.ProtocolFunc(Lcd::Information);
    b.timers.RunToIdle();
    b.s.CmndMode = ModeBroadcast;
    b.engine.ProtocolFunc(Lcd::PowerOn);
    b.timers.RunToIdle();
    b.s.CmndMode = ModeAllUnits;
    // The timers do not run between these calls, so OFF is still busy when the next two come. That
    // is why both refusals stand before OFF's own result in the expected list.
    b.engine.ProtocolFunc(Lcd::PowerOff);
    b.engine.ProtocolFunc(Lcd::PowerOn); // a second click while OFF runs
    b.engine.ProtocolFuncToDVI(0x42);    // a converter command meanwhile
    b.timers.RunToIdle();
    b.s.Connected = 0;
    b.engine.ProtocolFunc(Lcd::PowerOn);
    const std::vector<std::string> expected = {
        "INFO: unit 5 answered",         "Broadcast ON sent (no answers expected)",
        "refused: a command is running", "refused: a command is running",
        "OFF: 9 of 9 answered",          "refused: not connected",
    };
    EXPECT_EQ(b.watcher.results, expected);
    // A one-unit command has nothing to count off.
    for (const CommandProgress& p : b.watcher.progress) {
        // The broadcast reports no progress either, as it waits for no unit; only OFF to all nine
        // units does.
        EXPECT_EQ(p.name, "OFF");
    }
}

TEST(EngineResults, ARefreshOfAnOpenDialogBelongsToTheCommandBefore) {
    // PLAY with the sheet open: the input goes to every unit, then the sheet
    // reads the selected unit; the operator asked for the input.
    WatchedBench b(2, 1);
    b.Answering();
    b.s.SheetOpen = 1;
    b.s.RefreshChain = 2;
    // Stands in for the open sheet: when the engine asks for a refresh, it starts a status request
    // from within the end of the input command.
    b.ui.onRefreshStatus = [&] { b.engine.ProtocolFunc(Lcd::StatusRequest); };
    b.engine.ProtocolFunc(Lcd::Input);
    b.timers.RunToIdle();
    // Without this check the test would also pass if no refresh ever took place, as there would be
    // just one result then too.
    ASSERT_NE(std::find(b.ui.calls.begin(), b.ui.calls.end(), "refresh-status"), b.ui.calls.end());
    EXPECT_EQ(b.watcher.results, std::vector<std::string>{"input: 2 of 2 answered"});
}

// ---------------------------------------------------------------- cancel

struct CancelCase {
    const char* name;
    // Units that never answer; all the others on the wall do.
    std::set<int> silent;
    int unit;         // cancel right after the frame to this unit ...
    int transmission; // ... that is its n-th
    long after;       // this long after it
    // All frames of the whole run up to the cancel, resends included, so one frame after it breaks
    // the count.
    std::size_t framesSent;
    const char* result;
};

void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.name;
}

class EngineCancel : public ::testing::TestWithParam<CancelCase> {};

TEST_P(EngineCancel, NoFrameAfterItAndTheConsoleIsGivenBack) {
    const CancelCase& c = GetParam();
    WatchedBench b;
    b.s.CmndMode = ModeAllUnits;
    b.s.SheetOpen = 1;
    b.Answering(c.silent);
    std::map<int, int> transmissions;
    // The hook passes each frame on to the wall itself, so that the units go on answering while it
    // counts the transmissions to each unit.
    b.lan.onWrite = [&](const Bytes& f) {
        b.Answer(f);
        // The count is raised first in the condition, so it grows for every unit and not just for
        // the one at which the cancel is due.
        if (++transmissions[f[3]] == c.transmission && f[3] == c.unit) {
            // The cancel is put on the timer list rather than called here, so it comes between two
            // engine steps, as a click would, and not in the middle of a write.
            b.timers.At(b.timers.Now() + c.after, [&] { EXPECT_TRUE(b.engine.Cancel()); });
        }
    };
    b.engine.ProtocolFunc(Lcd::PowerOn);
    b.timers.RunToIdle();
    EXPECT_EQ(b.lan.sent.size(), c.framesSent);
    b.ExpectGivenBack();
    // The sheet was locked for the command and must be unlocked again, or it would stay dead after
    // a cancel.
    EXPECT_EQ(b.ui.locks.back(), std::make_pair(ToolDialog::Sheet, false));
    ASSERT_FALSE(b.watcher.results.empty());
    EXPECT_EQ(b.watcher.results.back(), c.result);
    // The engine takes the next command as usual.
    b.s.CmndMode = ModeOneUnit;
    // Unit 5 is silent in none of the cases, so a missing answer here would mean that the cancel
    // left something behind.
    b.engine.ProtocolFunc(Lcd::Information);
    b.timers.RunToIdle();
    EXPECT_EQ(b.watcher.results.back(), "INFO: unit 5 answered");
}

// The two HalfWay cases differ only in the delay: 1 ms after the frame unit 5 has not answered and
// 4 count, 8 ms after it has and 5 count. In the last case units 1 to 8 take one frame each and
// unit 9 two, which makes 10.
INSTANTIATE_TEST_SUITE_P(
    Engine, EngineCancel,
    ::testing::Values(
        CancelCase{"AtUnitOne", {}, 1, 1, 1, 1, "ON cancelled at unit 1 of 9: 0 of 9 answered"},
        CancelCase{"HalfWay", {}, 5, 1, 1, 5, "ON cancelled at unit 5 of 9: 4 of 9 answered"},
        // The wall answers 5 ms after each frame; this answer came before the cancel.
        CancelCase{"HalfWayAfterTheUnitAnswered",
                   {},
                   5,
                   1,
                   8,
                   5,
                   "ON cancelled at unit 5 of 9: 5 of 9 answered"},
        CancelCase{"DuringTheLastUnitsRetries",
                   {9},
                   9,
                   2,
                   1,
                   10,
                   "ON cancelled at unit 9 of 9: 8 of 9 answered"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineCancel, DuringASlideLayoutEndsTheShow) {
    WatchedBench b;
    b.Answering();
    b.s.SlideShowOpen = 1;
    // As the slide show's player sends a slide: busy, then the layout sequence.
    b.s.SlideShowRunning = 1;
    b.s.PlaySize = 2;
    // The state is filled in by hand because a slide does not start through ProtocolFunc: busy
    // flags, a full set of retries, the first step, and a length of 8 for the eight bytes of a
    // layout frame.
    b.s.ProtocolBusy = 1;
    b.s.RetryLeft = b.s.RtyNum;
    b.s.StepId = 1;
    b.s.StepDelay = b.s.DelayTime;
    b.s.TxLength = 8;
    b.s.SequenceActive = 1;
    b.s.CommandActive = 1;
    b.ui.EnableMainControls(false);
    // The sequence is driven by this timer alone; the first frame goes out when it fires.
    b.timers.SetTimer(TimerId::SlideLayout, 10);
    b.lan.onWrite = [&](const Bytes& f) {
        b.Answer(f);
        if (f[3] == 4) {
            // One millisecond after the frame to unit 4 its answer is still on the way, so only
            // units 1 to 3 count as answered.
            b.timers.At(b.timers.Now() + 1, [&] { b.engine.Cancel(); });
        }
    };
    b.timers.RunToIdle();
    EXPECT_EQ(b.lan.sent.size(), 4u);
    // Ending just the current layout would not do: the show must stop as well, or its player would
    // send the next slide.
    EXPECT_EQ(b.s.SlideShowRunning, 0);
    EXPECT_EQ(b.s.PlaySize, 0);
    b.ExpectGivenBack();
    EXPECT_EQ(b.ui.locks.back(), std::make_pair(ToolDialog::SlideShow, false));
    EXPECT_EQ(b.watcher.results.back(), "slide layout cancelled at unit 4 of 9: 3 of 9 answered");
}

TEST(EngineCancel, ARawSendCountsNoAnswerOfTheCommandBefore) {
    // Unit 5 answered the last command; the raw frame to it that follows gets
    // no answer before the operator cancels, so nobody answered it.
    WatchedBench b;
    b.s.CmndMode = ModeOneUnit;
    b.Answering();
    b.engine.ProtocolFunc(Lcd::Information);
    b.timers.RunToIdle();
    ASSERT_EQ(b.watcher.results.back(), "INFO: unit 5 answered");
    b.wallSilent = true;
    b.ui.answeredUnits.clear();
    const Bytes raw = B({0x02, 0x42, 0x02, 0x05, 0x01, 0x03});
    b.engine.SendRaw(raw.data(), raw.size());
    // Called before any timer has run, so the raw send is still waiting for its answer and there
    // is something to cancel.
    ASSERT_TRUE(b.engine.Cancel());
    b.timers.RunToIdle();
    // The text of a raw send is the same however it ended, so the end and the empty list of
    // answers are checked on the result itself.
    EXPECT_EQ(b.watcher.results.back(), "data view frame sent");
    ASSERT_FALSE(b.watcher.ended.empty());
    EXPECT_EQ(b.watcher.ended.back().end, CommandEnd::Cancelled);
    EXPECT_TRUE(b.watcher.ended.back().answered.empty());
    b.ExpectGivenBack();
}

TEST(EngineCancel, NothingToCancel) {
    WatchedBench b;
    // With nothing running, a cancel returns false and leaves no trace: no call to the console and
    // no line in the status, so it may be called at any time.
    EXPECT_FALSE(b.engine.Cancel());
    EXPECT_TRUE(b.ui.calls.empty());
    EXPECT_TRUE(b.watcher.results.empty());
}

TEST(EngineCancel, ALayoutForgetsItsUnitList) {
    // Cancelled half-way, the group's list must not reach the next layout.
    WatchedBench b;
    b.Answering();
    // The list names the units to be sent to, here 2 and 3, in place of the whole wall.
    b.s.GroupIdList[0] = 2;
    b.s.GroupIdList[1] = 3;
    b.lan.onWrite = [&](const Bytes& f) {
        b.Answer(f);
        if (f[3] == 2) {
            b.timers.At(b.timers.Now() + 1, [&] { b.engine.Cancel(); });
        }
    };
    b.engine.ProtocolFunc(LayoutCommand);
    b.timers.RunToIdle();
    EXPECT_EQ(b.lan.sent.size(), 1u);
    EXPECT_EQ(b.s.GroupIdList[1], 0);
    // The text counts positions in the list, not unit numbers: the frame to unit 2 is the first of
    // two, so it reads "unit 1 of 2".
    EXPECT_EQ(b.watcher.results.back(), "layout cancelled at unit 1 of 2: 0 of 2 answered");
}

// ---------------------------------------------------------------- send design

TEST(EngineSendDesign, EveryUnitGetsItsOwnLayoutFrame) {
    WatchedBench b(2, 2);
    b.Answering();
    // A 2 x 1 group on PC over units 1 and 2, units 3 and 4 alone on VIDEO.
    b.s.Displays[1].LayoutFrame = {2, 0xE2, 4, 1, 0, 0x21, 1, 3};
    b.s.Displays[2].LayoutFrame = {2, 0xE2, 4, 2, 0, 0x21, 2, 3};
    b.s.Displays[3].LayoutFrame = {2, 0xDE, 4, 3, 0, 0x11, 1, 3};
    b.s.Displays[4].LayoutFrame = {2, 0xDE, 4, 4, 0, 0x11, 1, 3};
    // The fifth byte is 0 in the frames set up above and must be 1 in those that go out; the other
    // bytes are sent as they stand.
    b.engine.SendDesign();
    // The engine is busy as soon as the call returns, before the first frame is out, so a command
    // in that gap is refused too.
    EXPECT_EQ(b.s.ProtocolBusy, 1);
    b.engine.ProtocolFunc(Lcd::PowerOn); // refused while the design goes out
    b.timers.RunToIdle();
    ASSERT_EQ(b.lan.sent.size(), 4u);
    EXPECT_EQ(b.lan.sent[0].bytes, B({2, 0xE2, 4, 1, 1, 0x21, 1, 3}));
    EXPECT_EQ(b.lan.sent[1].bytes, B({2, 0xE2, 4, 2, 1, 0x21, 2, 3}));
    EXPECT_EQ(b.lan.sent[3].bytes, B({2, 0xDE, 4, 4, 1, 0x11, 1, 3}));
    b.ExpectGivenBack();
    const std::vector<std::string> expected = {"refused: a command is running",
                                               "send design: 4 of 4 answered"};
    EXPECT_EQ(b.watcher.results, expected);
}

// An answer that comes in after the design started but before its first
// frame went out (a late answer to the command before) answers no unit of
// the design: unit 1 is still sent its frame, and stays silent if it is.
TEST(EngineSendDesign, AnAnswerBeforeTheFirstFrameIsNoUnitsAnswer) {
    WatchedBench b(2, 2);
    b.Answering({1});
    b.engine.SendDesign();
    // The late answer names unit 1, the very unit whose turn comes next, and arrives 5 ms before
    // the first tick. This is the case in which it could be mistaken for an answer to the design.
    b.timers.At(FirstTickMs - 5, [&] { b.Deliver(Bench::AnswerFor(B({2, 0xDD, 4, 1, 1, 3}))); });
    b.timers.RunToIdle();
    std::vector<int> units;
    for (const Sent& f : b.lan.sent) {
        units.push_back(f.bytes[3]);
    }
    // Unit 1 gets all three of its transmissions, then the design moves on; the others answer the
    // first one.
    EXPECT_EQ(units, (std::vector<int>{1, 1, 1, 2, 3, 4}));
    // The first frame goes out after 10 ms and each further one 50 ms later, resends included: the
    // sixth comes at 10 + 5 * 50 = 260.
    EXPECT_EQ(Times(b.lan.sent), (std::vector<long>{10, 60, 110, 160, 210, 260}));
    const std::vector<std::string> expected = {"send design: 3 of 4 answered; 1 silent"};
    EXPECT_EQ(b.watcher.results, expected);
    b.ExpectGivenBack();
}

TEST(EngineSendDesign, RefusedWhileACommandRunsOrWithoutLink) {
    WatchedBench b;
    b.s.CmndMode = ModeAllUnits;
    b.engine.ProtocolFunc(Lcd::PowerOn);
    // Taken before the design is asked for, so the difference below would include any frame that
    // the refused design sent: 9 units at 3 transmissions make 27, and a design would add to that.
    const std::size_t before = b.lan.sent.size();
    b.engine.SendDesign();
    b.timers.RunToIdle();
    EXPECT_EQ(b.watcher.results.front(), "refused: a command is running");
    EXPECT_EQ(b.lan.sent.size() - before, 9u * 3u); // ON alone, every unit silent
    b.s.Connected = 0;
    b.engine.SendDesign();
    EXPECT_EQ(b.watcher.results.back(), "refused: not connected");
    // A refusal must arm no timer and set no busy flag, so the console is still as ON left it.
    b.ExpectGivenBack();
}

} // namespace
