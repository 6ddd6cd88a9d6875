// One wall of the service on virtual time: its queue, cancel and end, what
// silent units leave in the result and the unit views, the poll's read-back,
// the link's reopening and the power timer, each to the millisecond, with
// the wall's frames on a real loopback socket.
#include "WallOnClock.h"
#include "engine/EngineTimers.h"

using namespace novu::service;
using namespace novu::service::test;
using novu::FdEvent;
using novu::LineSettings;

namespace {

constexpr uint8_t StatusCode = 0x87;
constexpr uint8_t PowerOnCode = 0x40;

std::vector<int> UnitsOf(const std::vector<std::pair<long, int>>& frames) {
    std::vector<int> units;
    for (const auto& [at, unit] : frames) {
        units.push_back(unit);
    }
    return units;
}

// The event that says the link is up carries the link's own text; a wall
// that was never reached counts as having no peer, not as lost.
TEST(ServiceWallOnClock, TheLinkEventCarriesTheLinksText) {
    WallOnClock w(2);
    ASSERT_TRUE(w.Start());
    std::vector<WallEvent> links;
    for (const WallEvent& e : w.events) {
        if (e.kind == WallEvent::Kind::Link) {
            links.push_back(e);
        }
    }
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].link, WallLink::Connected);
    EXPECT_EQ(links[0].text, novu::LinkStatusText(w.wall->Status()));
    EXPECT_EQ(links[0].text, "connected");
}

// Commands wait in the order they came, up to the bound; the one beyond is
// refused with how many wait and when to come back, and each waiting one
// goes out only once the one before it has ended.
TEST(ServiceWallOnClock, TheQueueKeepsArrivalOrderUpToItsBound) {
    WallOnClock w(1);
    ASSERT_TRUE(w.Start());
    std::vector<std::string> tags;
    for (std::size_t i = 0; i < WallQueueLimit + 2; ++i) {
        tags.push_back(w.Submit(Status({1}), "c" + std::to_string(i)));
    }
    // The first runs, WallQueueLimit wait, the last is refused at once.
    EXPECT_EQ(w.wall->QueueLength(), WallQueueLimit);
    EXPECT_TRUE(w.wall->QueueFull());
    EXPECT_EQ(w.wall->StateOf("c0"), ServiceWall::JobState::OnLine);
    EXPECT_EQ(w.wall->StateOf("c1"), ServiceWall::JobState::Queued);
    const std::string last = tags.back();
    ASSERT_EQ(w.heard.count(last), 1u);
    EXPECT_FALSE(w.heard[last].result->accepted);
    EXPECT_EQ(w.heard[last].result->refusal,
              "the wall is busy: 256 commands wait; try again in 1 s");
    EXPECT_EQ(w.wall->StateOf(last), ServiceWall::JobState::Unknown);

    ASSERT_TRUE(w.RunUntilHeard(tags[WallQueueLimit]));
    EXPECT_EQ(w.wall->QueueLength(), 0u);
    // Results in the order the commands came, each answered by its unit.
    std::vector<std::string> expected(tags.begin(), tags.end() - 1);
    expected.insert(expected.begin(), last);
    EXPECT_EQ(w.endings, expected);
    for (std::size_t i = 0; i + 1 < tags.size(); ++i) {
        ASSERT_TRUE(w.heard[tags[i]].result->accepted) << tags[i];
        EXPECT_EQ(w.heard[tags[i]].result->answered, std::vector<int>{1}) << tags[i];
    }
    // One status frame each; the next leaves only after the last one's
    // answer, each after the one before.
    const auto reads = w.FramesOf(StatusCode);
    ASSERT_EQ(reads.size(), WallQueueLimit + 1);
    for (std::size_t i = 1; i < reads.size(); ++i) {
        EXPECT_GT(reads[i].first, w.heard[tags[i - 1]].at) << i;
    }
}

// A command that waits is refused as cancelled and never sent; the one on
// the line stops at once, what it did not reach reported so, and the line
// goes to the next.
TEST(ServiceWallOnClock, CancelEndsAQueuedAndARunningCommand) {
    WallOnClock w(3, 1, 3);
    w.script.silent = {2};
    ASSERT_TRUE(w.Start());
    w.Submit(Status(), "first");
    w.Submit(Power(true), "second");
    w.Submit(Status({3}), "third");
    EXPECT_FALSE(w.wall->Cancel("nobody"));

    EXPECT_TRUE(w.wall->Cancel("second"));
    ASSERT_EQ(w.heard.count("second"), 1u);
    EXPECT_FALSE(w.heard["second"].result->accepted);
    EXPECT_EQ(w.heard["second"].result->refusal, "cancelled");
    EXPECT_EQ(w.wall->StateOf("second"), ServiceWall::JobState::Unknown);
    EXPECT_EQ(w.wall->QueueLength(), 1u);

    // Well into the read: unit 1 answered, unit 2 asked again.
    ASSERT_TRUE(w.RunUntil([&] { return w.FramesOf(StatusCode).size() == 3; }));
    const long cancelledAt = w.clock.Now();
    const std::size_t sent = w.frames.size();
    EXPECT_TRUE(w.wall->Cancel("first"));
    ASSERT_EQ(w.heard.count("first"), 1u);
    EXPECT_EQ(w.heard["first"].at, cancelledAt);
    const CommandResult& first = *w.heard["first"].result;
    EXPECT_TRUE(first.accepted);
    EXPECT_EQ(first.answered, std::vector<int>{1});
    EXPECT_EQ(first.notReached, (std::vector<int>{2, 3}));
    EXPECT_TRUE(first.silent.empty());
    EXPECT_EQ(w.SaidAt("a command was cancelled; the line is given back"),
              std::vector<long>{cancelledAt});
    EXPECT_FALSE(w.wall->Cancel("first"));

    ASSERT_TRUE(w.RunUntilHeard("third"));
    EXPECT_EQ(w.heard["third"].result->answered, std::vector<int>{3});
    // After the cancel only the third's frame left; the power never did.
    ASSERT_EQ(w.frames.size(), sent + 1);
    EXPECT_EQ(w.frames.back().bytes[1], StatusCode);
    EXPECT_EQ(w.frames.back().bytes[3], 3);
    EXPECT_TRUE(w.FramesOf(PowerOnCode).empty());
    EXPECT_EQ(w.endings, (std::vector<std::string>{"second", "first", "third"}));
}

// A reload ends the wall: the running command and every waiting one end
// with "ended: why", no frame leaves after, and nothing more is taken.
TEST(ServiceWallOnClock, EndEndsTheRunningAndEveryQueuedCommand) {
    WallOnClock w(3, 1, 3);
    w.script.silent = {2};
    w.entry.powerOn = {"08:00"};
    ASSERT_TRUE(w.Start());
    w.Submit(Status(), "running");
    w.Submit(Power(true), "waiting");
    w.Submit(Status({1}), "last");
    ASSERT_TRUE(w.RunUntil([&] { return w.FramesOf(StatusCode).size() == 2; }));
    const std::size_t sent = w.frames.size();
    w.wall->End("the wall was reloaded");

    EXPECT_EQ(w.endings, (std::vector<std::string>{"waiting", "last", "running"}));
    for (const char* tag : {"running", "waiting", "last"}) {
        const CommandResult& r = *w.heard[tag].result;
        EXPECT_NE(r.text.find("ended: the wall was reloaded"), std::string::npos) << tag;
        EXPECT_EQ(w.heard[tag].at, w.clock.Now()) << tag;
    }
    EXPECT_TRUE(w.heard["running"].result->accepted);
    EXPECT_EQ(w.heard["running"].result->answered, std::vector<int>{1});
    EXPECT_FALSE(w.heard["waiting"].result->accepted);
    EXPECT_FALSE(w.wall->Busy());
    EXPECT_EQ(w.wall->Waiting(), 0);
    EXPECT_EQ(w.wall->TimerText(), "Stopped");

    w.Submit(Status({1}), "after");
    EXPECT_EQ(w.heard["after"].result->refusal, "ended: the wall was reloaded");
    // Past 08:00, when the power timer would have fired.
    w.clock.Advance(30000);
    EXPECT_EQ(w.frames.size(), sent);
}

// A unit that stays silent through its retries is named silent in the
// result and in its view, the others answered; the views hold what the
// status answers said and when each unit was last heard.
TEST(ServiceWallOnClock, ASilentUnitsResultAndTheUnitViews) {
    WallOnClock w(3, 1, 2);
    w.script.silent = {2};
    ASSERT_TRUE(w.Start());
    w.Submit(Status(), "read");
    ASSERT_TRUE(w.RunUntilHeard("read"));
    const CommandResult& r = *w.heard["read"].result;
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.answered, (std::vector<int>{1, 3}));
    EXPECT_EQ(r.silent, std::vector<int>{2});
    EXPECT_TRUE(r.notReached.empty());
    EXPECT_EQ(r.text, "STATUS: 2 of 3 answered; 2 silent");
    ASSERT_EQ(r.answers.size(), 2u);
    // Unit 2 was asked twice, the others once.
    EXPECT_EQ(UnitsOf(w.FramesOf(StatusCode)), (std::vector<int>{1, 2, 2, 3}));

    const std::vector<UnitView> units = w.wall->Units();
    ASSERT_EQ(units.size(), 3u);
    EXPECT_FALSE(units[0].silent);
    EXPECT_TRUE(units[1].silent);
    EXPECT_FALSE(units[2].silent);
    EXPECT_EQ(units[0].power, true);
    EXPECT_EQ(units[0].temperatureCelsius, 40);
    EXPECT_FALSE(units[1].power.has_value());
    EXPECT_EQ(units[1].lastHeardMs, 0);
    // Heard when its answer came, 5 ms after its frame left.
    const long unit3At = w.FramesOf(StatusCode).back().first + w.answerMs;
    EXPECT_EQ(units[2].lastHeardMs, WallOnClock::EpochAtZeroMs + unit3At);
    std::vector<int> silentEvents;
    for (const WallEvent& e : w.events) {
        if (e.kind == WallEvent::Kind::UnitSilent) {
            silentEvents.push_back(e.unit);
        }
    }
    EXPECT_EQ(silentEvents, std::vector<int>{2});
}

// With a poll period the wall reads every unit back when the link comes up
// and again each period, one unit at a time while nothing else waits: a
// command that comes meanwhile goes before the next unit's read.
TEST(ServiceWallOnClock, ThePollReadsEveryUnitBackAndGivesWayToCommands) {
    WallOnClock w(3);
    w.entry.pollSeconds = 10;
    ASSERT_TRUE(w.Start());
    // The first unit's read-back left at once.
    ASSERT_EQ(w.FramesOf(StatusCode).size(), 0u);
    w.clock.Advance(0);
    ASSERT_EQ(UnitsOf(w.FramesOf(StatusCode)), std::vector<int>{1});
    w.Submit(Power(true), "power");
    ASSERT_TRUE(w.RunUntilHeard("power"));
    ASSERT_TRUE(w.RunUntil([&] { return w.FramesOf(StatusCode).size() == 3 && !w.wall->Busy(); }));
    // Unit 1's read, then the command, then units 2 and 3.
    ASSERT_EQ(w.FramesOf(PowerOnCode).size(), 3u);
    EXPECT_LT(w.FramesOf(StatusCode)[0].first, w.FramesOf(PowerOnCode)[0].first);
    EXPECT_GT(w.FramesOf(StatusCode)[1].first, w.heard["power"].at);
    EXPECT_EQ(UnitsOf(w.FramesOf(StatusCode)), (std::vector<int>{1, 2, 3}));
    for (const UnitView& u : w.wall->Units()) {
        EXPECT_EQ(u.power, true) << u.id;
        EXPECT_EQ(u.temperatureCelsius, 40) << u.id;
    }
    std::vector<std::string> started;
    for (const WallEvent& e : w.events) {
        if (e.kind == WallEvent::Kind::CommandStarted) {
            started.push_back(e.tag);
        }
    }
    EXPECT_EQ(started, (std::vector<std::string>{"read-back", "power", "read-back", "read-back"}));

    // Every ten seconds after the link came up, every unit is read again,
    // and nothing in between.
    for (const long period : {10000, 20000}) {
        ASSERT_TRUE(w.RunUntil([&] { return w.clock.Now() >= period + 9000; }));
        const auto again = w.FramesOf(StatusCode, period);
        ASSERT_EQ(again.size(), 3u) << period;
        EXPECT_EQ(again[0].first, period);
        EXPECT_EQ(UnitsOf(again), (std::vector<int>{1, 2, 3}));
    }
}

// A broadcast's effect is not known until each unit is asked: the views
// forget the power they had, and every unit is read back.
TEST(ServiceWallOnClock, ABroadcastIsReadBack) {
    WallOnClock w(2);
    ASSERT_TRUE(w.Start());
    w.Submit(Power(true), "on");
    ASSERT_TRUE(w.RunUntilHeard("on"));
    EXPECT_EQ(w.wall->Units()[0].power, true);
    w.Submit(Power(false, Targets::Kind::Broadcast), "off");
    ASSERT_TRUE(w.RunUntilHeard("off"));
    EXPECT_EQ(w.heard["off"].result->text, "OFF: broadcast sent");
    EXPECT_FALSE(w.wall->Units()[0].power.has_value());
    ASSERT_TRUE(w.RunUntil([&] { return w.FramesOf(StatusCode).size() == 2; }));
    EXPECT_EQ(UnitsOf(w.FramesOf(StatusCode)), (std::vector<int>{1, 2}));
    ASSERT_TRUE(w.RunUntil([&] { return !w.wall->Busy(); }));
    // The scripted wall says power on in every status.
    EXPECT_EQ(w.wall->Units()[1].power, true);
}

// A lost link is opened again after half a second, then after twice as long
// each time it stays away, up to eight seconds; a link that came up starts
// again at half a second. Commands are refused at once while it is away.
TEST(ServiceWallOnClock, TheLinkIsOpenedAgainWithABackOff) {
    WallOnClock w(1);
    ASSERT_TRUE(w.Start());
    w.Submit(Status({1}), "waiting");
    w.Submit(Status({1}), "queued");
    w.Hangup();
    const long lostAt = w.clock.Now();
    EXPECT_EQ(w.wall->Link(), WallLink::Lost);
    // The one on the line and the one that waited both end at once.
    EXPECT_EQ(w.heard["waiting"].at, lostAt);
    EXPECT_EQ(w.heard["waiting"].result->notReached, std::vector<int>{1});
    EXPECT_EQ(w.heard["queued"].result->refusal, "the link to the wall is lost");
    w.Submit(Status({1}), "while lost");
    EXPECT_EQ(w.heard["while lost"].result->refusal, "the link to the wall is lost");

    // Back after the first delay, with the scripted wall still listening.
    w.clock.Advance(ReopenFirstMs);
    EXPECT_EQ(w.SaidAt("link: opening again"), std::vector<long>{lostAt + ReopenFirstMs});
    ASSERT_TRUE(w.Connect());
    w.Submit(Status({1}), "back");
    ASSERT_TRUE(w.RunUntilHeard("back"));
    EXPECT_EQ(w.heard["back"].result->answered, std::vector<int>{1});

    // Gone for good: each attempt is refused, and the wait doubles.
    w.listener.StopListening();
    w.Hangup();
    const long goneAt = w.clock.Now();
    std::vector<long> attempts;
    while (attempts.size() < 7) {
        ASSERT_TRUE(w.RunUntil([&] { return w.watcher.Watched(FdEvent::Writable) >= 0; }, 20000));
        attempts.push_back(w.clock.Now());
        EXPECT_FALSE(w.Connect());
        EXPECT_EQ(w.wall->Link(), WallLink::Lost);
    }
    std::vector<long> waits;
    long from = goneAt;
    for (const long at : attempts) {
        waits.push_back(at - from);
        from = at;
    }
    EXPECT_EQ(waits, (std::vector<long>{500, 1000, 2000, 4000, 8000, 8000, 8000}));
}

// The power timer fires at its minute by the wall's own clock, and its
// command goes before the commands that wait.
TEST(ServiceWallOnClock, ThePowerTimerFiresAtItsMinuteAheadOfTheQueue) {
    WallOnClock w(2, 1, 3);
    w.script.silent = {2};
    w.entry.powerOn = {"08:00"};
    ASSERT_TRUE(w.Start());
    EXPECT_EQ(w.wall->TimerText(), "Running, next: ON 08:00 once");
    // The clock says 07:59:50 at 0: a read that runs over 08:00, and a
    // command waiting behind it.
    ASSERT_TRUE(w.RunUntil([&] { return w.clock.Now() >= 9000; }));
    w.Submit(Status({2}), "read");
    w.Submit(Status({1}), "waiting");
    ASSERT_TRUE(w.RunUntilHeard("waiting"));
    // Its look just past the minute's start finds the entry due.
    EXPECT_EQ(w.SaidAt("timer: power ON fires"), std::vector<long>{10000 + novu::PowerBoundaryMs});
    const auto on = w.FramesOf(PowerOnCode);
    ASSERT_FALSE(on.empty());
    EXPECT_EQ(on.front().second, 1);
    EXPECT_GT(on.front().first, w.heard["read"].at);
    // The timer's command, then the one that waited.
    EXPECT_LT(on.back().first, w.FramesOf(StatusCode).back().first);
    EXPECT_EQ(w.FramesOf(StatusCode).back().second, 1);
    EXPECT_FALSE(w.SaidAt("timer: ON: 1 of 2 answered; 2 silent").empty());
    EXPECT_EQ(w.wall->TimerText(), "Stopped");
}

// A frame-port client's frame that nothing answers holds the line for its
// answer window only; then the command queued behind it goes out.
TEST(ServiceWallOnClock, AnUnansweredClientFrameGivesTheLineBack) {
    WallOnClock w(1, 1, 1);
    w.script.silent = {1};
    ASSERT_TRUE(w.Start());
    const std::vector<uint8_t> info{0x02, 0x42, 0x02, 0x01, 0x01, 0x03};
    std::vector<Bytes> answers;
    const int client =
        w.wall->AddClient([&](const uint8_t* b, std::size_t n) { answers.emplace_back(b, b + n); });
    w.wall->ClientFrame(client, info);
    w.Submit(Power(true), "power");
    ASSERT_TRUE(w.RunUntilHeard("power"));
    EXPECT_TRUE(w.heard["power"].result->accepted);
    EXPECT_EQ(w.heard["power"].result->silent, std::vector<int>{1});
    EXPECT_TRUE(answers.empty());
    // The client's frame, then, once its window has passed, the power frame.
    ASSERT_EQ(w.frames.size(), 2u);
    EXPECT_EQ(w.frames[0].bytes, info);
    EXPECT_EQ(w.frames[0].at, 0);
    EXPECT_EQ(w.frames[1].bytes[1], PowerOnCode);
    EXPECT_EQ(w.frames[1].at, LineSettings{}.clientWindowMs);
}

// A status ends for its sender with its answer; the engine's closing pause
// comes after that, and the command queued behind it goes out only once the
// engine has ended the first.
TEST(ServiceWallOnClock, AReadEndsWithItsAnswerAndTheNextWaitsForTheClosingPause) {
    WallOnClock w(1, 1, 1);
    ASSERT_TRUE(w.Start());
    w.Submit(Status(), "status");
    w.Submit(Power(true), "power");
    ASSERT_TRUE(w.RunUntilHeard("power"));
    const auto read = w.FramesOf(StatusCode);
    const auto on = w.FramesOf(PowerOnCode);
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_TRUE(w.heard["status"].result->silent.empty());
    // The result came with the answer.
    EXPECT_EQ(w.heard["status"].at, read[0].first + w.answerMs);
    const long ended = w.log.When("status request (0x87) ended");
    ASSERT_GE(ended, 0);
    EXPECT_EQ(ended, w.heard["status"].at + novu::DefaultReadGapMs);
    // The next command starts there; its first frame keeps the engine's first tick.
    EXPECT_EQ(on[0].first, ended + novu::FirstTickMs);
}

// A frame-port client's frames during a long read go out in the read's
// pauses and are answered while it runs, each before the read's next
// resend; the read goes on undisturbed, every answering unit answered and
// the silent one asked as often as its retries say.
TEST(ServiceWallOnClock, AClientFrameDuringALongReadIsAnsweredWhileItRuns) {
    WallOnClock w(4, 3, 40);
    w.script.silent = {3};
    ASSERT_TRUE(w.Start());
    w.Submit(Status(), "read");
    // Well into the read: unit 3 is being asked again and again.
    ASSERT_TRUE(w.RunUntil([&] { return w.FramesOf(StatusCode).size() == 6; }));
    std::vector<std::pair<long, Bytes>> answers;
    const int client = w.wall->AddClient([&](const uint8_t* b, std::size_t n) {
        answers.push_back({w.clock.Now(), Bytes(b, b + n)});
    });
    for (const uint8_t unit : {5, 9, 12}) {
        const long asked = w.clock.Now();
        const std::size_t before = answers.size();
        w.wall->ClientFrame(client, {0x02, 0x42, 0x02, unit, 0x01, 0x03});
        ASSERT_TRUE(w.RunUntil([&] { return answers.size() > before; }, 1000));
        ASSERT_EQ(answers.size(), before + 1);
        EXPECT_EQ(answers.back().second, novu::wall::test::Answer(0x42, {unit, 0x01}));
        // Sent in the next pause of the read, answered before its next resend.
        EXPECT_LE(answers.back().first - asked, novu::wall::RunSettings{}.delay) << int(unit);
        EXPECT_EQ(w.wall->StateOf("read"), ServiceWall::JobState::OnLine);
        EXPECT_TRUE(w.wall->Busy());
        EXPECT_EQ(w.wall->Waiting(), 0);
        w.RunUntil([] { return false; }, 30);
    }
    ASSERT_TRUE(w.RunUntilHeard("read"));
    const CommandResult& r = *w.heard["read"].result;
    EXPECT_EQ(r.answered, (std::vector<int>{1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(r.silent, std::vector<int>{3});
    int toUnit3 = 0;
    for (const auto& [at, unit] : w.FramesOf(StatusCode)) {
        toUnit3 += unit == 3 ? 1 : 0;
    }
    EXPECT_EQ(toUnit3, 40);
}

} // namespace
