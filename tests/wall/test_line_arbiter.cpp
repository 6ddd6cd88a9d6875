// The line shared between the engine and frame-port clients, on virtual
// time: a real engine, a scripted wall that answers per unit after a delay
// of its own, and clients that record when their answers came.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "WallBench.h"
#include "core/VirtualHost.h"
#include "engine/DisplayCommands.h"
#include "wall/LineArbiter.h"
#include "wall/Results.h"

using namespace novu;
using namespace novu::test;

namespace {

constexpr int ArbiterTimers = 1001;

Bytes Command(uint8_t code, uint8_t unit) {
    return {0x02, code, 0x02, unit, 0x01, 0x03};
}

Bytes AnswerTo(const Bytes& frame) {
    const uint8_t data[2] = {frame[3], 0x01};
    Bytes out(7);
    BuildAnswerFrame(frame[1], data, 2, out.data());
    return out;
}

struct Heard {
    long at;
    Bytes answer;
};

struct LineBench {
    LineSettings settings;
    SessionState s;
    VirtualTimerHost host;
    DueTimers engineTimers{host, [this] { return int64_t(host.Now()); }};
    RecordingLink line{host};
    FakeUi ui;
    std::unique_ptr<LineArbiter> arbiter;
    std::unique_ptr<ProtocolEngine> engine;
    std::set<int> silent;
    std::map<int, long> delayOf; // per unit; 2 ms unless given
    bool split = false;          // answers come in two reads
    std::map<int, std::vector<Heard>> heard;
    std::vector<std::string> said;

    explicit LineBench(LineSettings given = {}) : settings(given) {
        arbiter = std::make_unique<LineArbiter>(
            host, [this] { return int64_t(host.Now()); }, engineTimers, settings, ArbiterTimers);
        engine = std::make_unique<ProtocolEngine>(s, engineTimers, arbiter->EnginePort(),
                                                  arbiter->EnginePort(), ui);
        engineTimers.SetHandler([this](int id) {
            if (arbiter->OwnsTimer(id)) {
                arbiter->OnTimer(id);
            } else {
                engine->OnEngineTimer(id);
            }
        });
        engineTimers.SetAfterExpiry([this] { arbiter->Pump(); });
        arbiter->SetLine(&line);
        arbiter->SetEngineAnswer(
            [this](const uint8_t* b, std::size_t n) { engine->OnLanData(b, n); });
        arbiter->SetSay([this](const std::string& l) { said.push_back(l); });
        line.onWrite = [this](const Bytes& f) { Answer(f); };
        s.Connected = 1;
        s.LanMode = 1;
    }

    void Answer(const Bytes& frame) {
        if (frame.size() < 4 || frame[3] == 0 || silent.count(frame[3])) {
            return;
        }
        const Bytes answer = AnswerTo(frame);
        const long delay = delayOf.count(frame[3]) ? delayOf[frame[3]] : 2;
        if (split) {
            const Bytes head(answer.begin(), answer.begin() + 3);
            const Bytes tail(answer.begin() + 3, answer.end());
            host.At(host.Now() + delay,
                    [this, head] { arbiter->OnReceived(head.data(), head.size()); });
            host.At(host.Now() + delay + 1,
                    [this, tail] { arbiter->OnReceived(tail.data(), tail.size()); });
            return;
        }
        host.At(host.Now() + delay,
                [this, answer] { arbiter->OnReceived(answer.data(), answer.size()); });
    }

    int Client() {
        auto id = std::make_shared<int>(0);
        *id = arbiter->AddClient([this, id](const uint8_t* b, std::size_t n) {
            heard[*id].push_back({host.Now(), Bytes(b, b + n)});
        });
        return *id;
    }

    void SendAt(long at, int client, Bytes frame) {
        host.At(at, [this, client, frame] { arbiter->ClientFrame(client, frame); });
    }

    // When each frame left, by its code and unit.
    std::vector<long> TimesOf(uint8_t code, uint8_t unit) const {
        std::vector<long> out;
        for (const Sent& f : line.sent) {
            if (f.bytes.size() > 3 && f.bytes[1] == code && f.bytes[3] == unit) {
                out.push_back(f.at);
            }
        }
        return out;
    }
};

// ---------------------------------------------------------------------------

struct ReadWaitCase {
    const char* name;
    bool engineUnitSilent;
    long clientOut; // when the client's frame goes out
};

void PrintTo(const ReadWaitCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadWait : public ::testing::TestWithParam<ReadWaitCase> {};

TEST_P(ReadWait, AClientFrameUsesTheRestOfTheReadsWait) {
    const ReadWaitCase& c = GetParam();
    LineBench b;
    if (c.engineUnitSilent) {
        b.silent = {1};
    }
    b.s.CurrentPDPID = 1;
    b.s.RtyNum = 2;
    b.engine->ProtocolFunc(Lcd::StatusRequest); // first frame at 10, then every 400 ms
    const int client = b.Client();
    b.SendAt(11, client, Command(Lcd::Information, 2));
    b.host.RunUntil(300);

    EXPECT_EQ(b.TimesOf(Lcd::StatusRequest, 1), std::vector<long>{10});
    EXPECT_EQ(b.TimesOf(Lcd::Information, 2), std::vector<long>{c.clientOut});
    ASSERT_EQ(b.heard[client].size(), 1u);
    EXPECT_EQ(b.heard[client][0].at, c.clientOut + 2);
    EXPECT_EQ(b.heard[client][0].answer, AnswerTo(Command(Lcd::Information, 2)));
    // The client's answer is not the engine's: a silent unit stays unanswered.
    EXPECT_EQ(b.s.AnswerReceived, c.engineUnitSilent ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Line, ReadWait,
    ::testing::Values(
        // The engine's answer came at 12: the line is free until its next tick at 410.
        ReadWaitCase{"answered", false, 12},
        // No answer: the engine's frame holds the line for its window only.
        ReadWaitCase{"silent", true, 10 + LineSettings{}.engineWindowMs}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Line, TheEnginesResendToASilentUnitHoldsTheLineBriefly) {
    LineBench b;
    b.silent = {1};
    b.s.RtyNum = 3;
    b.engine->ProtocolFunc(Lcd::StatusRequest); // 10, then resent at 410 and 810
    const int client = b.Client();
    b.SendAt(11, client, Command(Lcd::Information, 2));
    b.SendAt(411, client, Command(Lcd::Information, 3));
    b.host.RunUntil(1000);
    EXPECT_EQ(b.TimesOf(Lcd::StatusRequest, 1), (std::vector<long>{10, 410, 810}));
    // The first transmission holds the whole window, the resend a few ms.
    EXPECT_EQ(b.TimesOf(Lcd::Information, 2), std::vector<long>{10 + b.settings.engineWindowMs});
    const auto resendOut = b.TimesOf(Lcd::Information, 3);
    ASSERT_EQ(resendOut.size(), 1u);
    EXPECT_LT(resendOut[0], 410 + b.settings.engineWindowMs);
    EXPECT_EQ(b.heard[client].size(), 2u);
}

TEST(Line, AResendJoinsTheFrameItWaitsOnAndIsAnsweredOnce) {
    LineBench b;
    b.silent = {1};
    b.delayOf[2] = 20; // answers after the console's resend came
    b.engine->ProtocolFunc(Lcd::StatusRequest);
    const int client = b.Client();
    const Bytes info = Command(Lcd::Information, 2);
    // Waiting behind the engine's frame (10..50), then on the line (50..70).
    for (const long at : {11, 31, 51, 61}) {
        b.SendAt(at, client, info);
    }
    b.host.RunUntil(300);

    EXPECT_EQ(b.TimesOf(Lcd::Information, 2), std::vector<long>{50});
    ASSERT_EQ(b.heard[client].size(), 1u);
    EXPECT_EQ(b.heard[client][0].at, 70);
    EXPECT_EQ(b.arbiter->Stats().joined, 3u);
}

TEST(Line, TheWindowFitsUnderTheClientsResendSpacing) {
    LineBench b;
    b.silent = {2};
    const int client = b.Client();
    EXPECT_EQ(b.arbiter->WindowOf(client), b.settings.clientWindowMs);
    // A client that resends every 20 ms gets its answer (or the line back)
    // before its next resend.
    for (const long at : {0, 20, 40, 60}) {
        b.SendAt(at, client, Command(Lcd::Information, 2));
    }
    b.host.RunUntil(100);
    EXPECT_EQ(b.arbiter->WindowOf(client), 20 * b.settings.clientWindowShare / 100);
    // The resend at 20 came within the first, unfitted window and joined it.
    EXPECT_EQ(b.TimesOf(Lcd::Information, 2), (std::vector<long>{0, 40, 60}));
}

TEST(Line, TwoClientsAndTheEngineTakeTurns) {
    LineBench b;
    b.s.Xnum = 2;
    b.s.Ynum = 2;
    b.s.CmndMode = ModeAllUnits;
    b.s.StepDelay = 50;
    b.engine->ProtocolFunc(Lcd::Information); // ticks at 10, 60, 110, 160
    const int first = b.Client();
    const int second = b.Client();
    for (uint8_t unit = 1; unit <= 4; ++unit) {
        b.SendAt(0, first, Command(Lcd::StatusRequest, unit));
        b.SendAt(0, second, Command(Lcd::PictureRequest, unit));
    }
    b.host.RunUntil(400);

    // The engine's frames leave on their ticks: the client's frame on the
    // line as each tick comes is answered in that same millisecond.
    EXPECT_EQ(b.TimesOf(Lcd::Information, 1), std::vector<long>{10});
    EXPECT_EQ(b.TimesOf(Lcd::Information, 2), std::vector<long>{60});
    EXPECT_EQ(b.TimesOf(Lcd::Information, 3), std::vector<long>{110});
    EXPECT_EQ(b.TimesOf(Lcd::Information, 4), std::vector<long>{160});
    // The clients alternate while both have frames waiting.
    std::vector<int> owners;
    for (const Sent& f : b.line.sent) {
        if (f.bytes[1] == Lcd::StatusRequest) {
            owners.push_back(first);
        } else if (f.bytes[1] == Lcd::PictureRequest) {
            owners.push_back(second);
        }
    }
    ASSERT_EQ(owners.size(), 8u);
    for (std::size_t i = 1; i < owners.size(); ++i) {
        EXPECT_NE(owners[i], owners[i - 1]) << "frame " << i;
    }
    // Each got all its answers, and only its own.
    for (const int client : {first, second}) {
        ASSERT_EQ(b.heard[client].size(), 4u);
        for (const Heard& h : b.heard[client]) {
            EXPECT_EQ(h.answer[1], client == first ? Lcd::StatusRequest : Lcd::PictureRequest);
        }
    }
    // Every unit answered the engine once, in order.
    EXPECT_EQ(b.ui.answeredUnits, (std::vector<int>{1, 2, 3, 4}));
}

TEST(Line, AClientsFrameWaitsAtMostOneFrameOfTheEngine) {
    LineBench b;
    b.s.Xnum = 3;
    b.s.CmndMode = ModeAllUnits;
    b.s.DelayTime = 40; // each tick sends to a silent unit: the line is rarely free
    b.silent = {1, 2, 3};
    b.s.RtyNum = 3;
    b.engine->ProtocolFunc(Lcd::Information);
    const int client = b.Client();
    b.SendAt(12, client, Command(Lcd::StatusRequest, 9));
    b.SendAt(95, client, Command(Lcd::PictureRequest, 9));
    b.host.RunUntil(600);
    // One of the engine's frames and its window, and the few ms an answer takes.
    const long bound = b.settings.engineWindowMs + 5;
    const auto firstOut = b.TimesOf(Lcd::StatusRequest, 9);
    const auto secondOut = b.TimesOf(Lcd::PictureRequest, 9);
    ASSERT_EQ(firstOut.size(), 1u);
    ASSERT_EQ(secondOut.size(), 1u);
    EXPECT_LE(firstOut[0] - 12, bound);
    EXPECT_LE(secondOut[0] - 95, bound);
    EXPECT_EQ(b.heard[client].size(), 2u);
}

struct TickCase {
    const char* name;
    bool clientUnitSilent;
    long clientAnswerMs;
    long engineOut; // when the engine's frame of its tick at 60 goes out
};

void PrintTo(const TickCase& c, std::ostream* os) {
    *os << c.name;
}

class TickDue : public ::testing::TestWithParam<TickCase> {};

TEST_P(TickDue, AClientsFrameGoesAtOnceThoughTheEnginesTickIsNear) {
    const TickCase& c = GetParam();
    LineBench b;
    b.s.Xnum = 2;
    b.s.CmndMode = ModeAllUnits;
    b.s.StepDelay = 50;
    b.s.RtyNum = 2;
    b.silent = {2}; // the tick at 60 sends to a unit that lets its window pass
    if (c.clientUnitSilent) {
        b.silent.insert(9);
    }
    b.delayOf[9] = c.clientAnswerMs;
    b.engine->ProtocolFunc(Lcd::Information); // unit 1 at 10, unit 2 at 60
    const int client = b.Client();
    b.SendAt(55, client, Command(Lcd::StatusRequest, 9));
    b.host.RunUntil(400);

    EXPECT_EQ(b.TimesOf(Lcd::StatusRequest, 9), std::vector<long>{55});
    // The engine's frame waited for the client's answer or window only, and
    // its resend keeps its whole spacing from when the frame went out.
    EXPECT_EQ(b.TimesOf(Lcd::Information, 2), (std::vector<long>{c.engineOut, c.engineOut + 50}));
    EXPECT_EQ(b.heard[client].size(), c.clientUnitSilent ? 0u : 1u);
    EXPECT_EQ(b.ui.answeredUnits, std::vector<int>{1});
    ASSERT_EQ(b.ui.silentUnits.size(), 1u);
    EXPECT_EQ(b.ui.silentUnits[0].first, 2);
}

INSTANTIATE_TEST_SUITE_P(Line, TickDue,
                         ::testing::Values(TickCase{"answeredBeforeTheTick", false, 2, 60},
                                           TickCase{"answeredAfterTheTick", false, 8, 63},
                                           TickCase{"silent", true, 0,
                                                    55 + LineSettings{}.clientWindowMs}),
                         [](const auto& info) { return std::string(info.param.name); });

// A command of the wall library run through the line as the service runs
// it, the scripted wall answering after answerMs, and beside it a client
// whose frames to a silent unit (99) each hold the line for a whole window.
struct RunOnLine {
    SessionState s;
    VirtualTimerHost clock;
    wall::test::SplitTimers split{clock};
    DueTimers due{split.First(), [this] { return int64_t(clock.Now()); }};
    wall::TrackedTimers timers{due};
    RecordingLink line{clock};
    wall::HeadlessConsole console;
    LineArbiter arbiter{
        split.First(), [this] { return int64_t(clock.Now()); }, due, {}, ArbiterTimers};
    ProtocolEngine engine{s, timers, arbiter.EnginePort(), arbiter.EnginePort(), console};
    wall::JobRunner runner{s, engine, timers, console, split.Second()};
    wall::test::ScriptedWall wall;
    long answerMs = 15;

    RunOnLine() {
        timers.SetHandler([this](int id) {
            if (arbiter.OwnsTimer(id)) {
                arbiter.OnTimer(id);
                return;
            }
            engine.OnEngineTimer(id);
            runner.EngineTicked();
        });
        due.SetAfterExpiry([this] { arbiter.Pump(); });
        console.onAnswered = [this](int unit) { runner.UnitAnswered(unit); };
        console.onSilent = [this](int unit, uint8_t) { runner.UnitSilent(unit); };
        console.onBox = [this](const std::string& text) { runner.Box(text); };
        arbiter.SetLine(&line);
        arbiter.SetEngineAnswer(
            [this](const uint8_t* b, std::size_t n) { runner.Deliver(b, n, true); });
        line.onWrite = [this](const Bytes& frame) {
            if (const auto answer = wall.Reply(frame)) {
                clock.At(clock.Now() + answerMs,
                         [this, a = *answer] { arbiter.OnReceived(a.data(), a.size()); });
            }
        };
        s.Connected = 1;
        s.LanMode = 1;
    }

    std::string Run(const wall::WallCommand& command, const wall::RunSettings& settings,
                    bool busyClient) {
        const wall::Plan plan = wall::PlanFor(command, settings);
        std::optional<wall::RunOutcome> out;
        wall::JobRunner::Options options;
        options.endWhenCertain = true;
        runner.Start(plan, settings, options, [&out](const wall::RunOutcome& o) { out = o; });
        const int client = arbiter.AddClient([](const uint8_t*, std::size_t) {});
        for (long at = 0; !out && at < 600000; ++at) {
            if (busyClient && at % 20 == 0) {
                // Never the same frame twice running: none joins the one before.
                arbiter.ClientFrame(
                    client, Command(at % 40 == 0 ? Lcd::Information : Lcd::PictureRequest, 99));
            }
            clock.RunUntil(at);
        }
        return out ? wall::ResultOf(command, plan, *out).text : "never ended";
    }

    // The engine's frames to each unit of the wall: its retries.
    std::map<int, int> FramesPerUnit() const {
        std::map<int, int> n;
        for (const Sent& f : line.sent) {
            if (f.bytes.size() > 3 && f.bytes[3] != 99) {
                ++n[f.bytes[3]];
            }
        }
        return n;
    }
};

struct BusyCase {
    const char* name;
    wall::WallCommand::Kind kind;
    bool paced; // a read that goes on as soon as its answer is in
    int retries;
};

void PrintTo(const BusyCase& c, std::ostream* os) {
    *os << c.name;
}

class BusyLine : public ::testing::TestWithParam<BusyCase> {};

TEST_P(BusyLine, TheEnginesResultIsTheSameWhenClientsHoldItsFrames) {
    const BusyCase& c = GetParam();
    wall::WallCommand command;
    command.kind = c.kind;
    command.targets.kind = wall::Targets::Kind::All;
    wall::RunSettings settings;
    settings.columns = 4;
    settings.rows = 3;
    settings.retries = c.retries;
    settings.delay = 40; // shorter than a client's window and the answer together
    settings.pacing.onAnswer = c.paced;

    RunOnLine a;
    a.wall.silent = {3};
    const std::string alone = a.Run(command, settings, false);
    RunOnLine b;
    b.wall.silent = {3, 99};
    const std::string busy = b.Run(command, settings, true);
    EXPECT_EQ(busy, alone);
    EXPECT_NE(alone.find("11 of 12 answered; 3 silent"), std::string::npos) << alone;
    EXPECT_EQ(b.FramesPerUnit(), a.FramesPerUnit());
    // The client's frames did hold the engine's.
    EXPECT_GT(b.arbiter.Stats().engineHeld, 5u);
}

INSTANTIATE_TEST_SUITE_P(
    Line, BusyLine,
    ::testing::Values(BusyCase{"input", wall::WallCommand::Kind::Input, false, 3},
                      BusyCase{"inputOnce", wall::WallCommand::Kind::Input, false, 1},
                      BusyCase{"statusPaced", wall::WallCommand::Kind::Status, true, 3},
                      BusyCase{"statusNominal", wall::WallCommand::Kind::Status, false, 3}),
    [](const auto& info) { return std::string(info.param.name); });

struct HoldCase {
    const char* name;
    bool clientUnitSilent;
    long engineOut;
};

void PrintTo(const HoldCase& c, std::ostream* os) {
    *os << c.name;
}

class EngineHold : public ::testing::TestWithParam<HoldCase> {};

TEST_P(EngineHold, TheEnginesFrameWaitsForTheClientsAnswerOrWindowOnly) {
    const HoldCase& c = GetParam();
    LineBench b;
    b.delayOf[5] = 15;
    if (c.clientUnitSilent) {
        b.silent = {5};
    }
    const int client = b.Client();
    b.arbiter->ClientFrame(client, Command(Lcd::Information, 5));      // on the line at 0
    b.host.At(1, [&] { b.engine->ProtocolFunc(Lcd::StatusRequest); }); // wants to send at 11
    b.host.RunUntil(1000);

    EXPECT_EQ(b.TimesOf(Lcd::StatusRequest, 1), std::vector<long>{c.engineOut});
    EXPECT_EQ(b.arbiter->Stats().engineHeld, 1u);
    EXPECT_EQ(b.heard[client].size(), c.clientUnitSilent ? 0u : 1u);
    EXPECT_EQ(b.ui.answeredUnits, std::vector<int>{1});
}

INSTANTIATE_TEST_SUITE_P(Line, EngineHold,
                         ::testing::Values(HoldCase{"untilTheAnswer", false, 15},
                                           HoldCase{"untilTheWindowEnds", true,
                                                    LineSettings{}.clientWindowMs}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Line, AClientBeyondItsLimitLosesItsOldestFramesSaidOncePerBurst) {
    LineSettings settings;
    settings.clientQueueLimit = 3;
    LineBench b(settings);
    b.silent = {1};
    b.engine->ProtocolFunc(Lcd::StatusRequest); // holds the line 10..50
    const int client = b.Client();
    for (uint8_t unit = 2; unit <= 7; ++unit) {
        b.SendAt(11, client, Command(Lcd::Information, unit));
    }
    b.host.RunUntil(200);
    std::vector<int> units;
    for (const Sent& f : b.line.sent) {
        if (f.bytes[1] == Lcd::Information) {
            units.push_back(f.bytes[3]);
        }
    }
    EXPECT_EQ(units, (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(b.arbiter->Stats().dropped, 3u);
    EXPECT_EQ(b.said.size(), 1u);

    // A second burst, once the first has drained, is said again: behind the
    // engine's resend at 410.
    b.host.At(411, [&] {
        for (uint8_t unit = 2; unit <= 6; ++unit) {
            b.arbiter->ClientFrame(client, Command(Lcd::PictureRequest, unit));
        }
    });
    b.host.RunUntil(800);
    EXPECT_EQ(b.arbiter->Stats().dropped, 5u);
    EXPECT_EQ(b.said.size(), 2u);
}

TEST(Line, AnAnswerInPiecesAndAfterNoiseReachesItsClientWhole) {
    LineBench b;
    b.split = true;
    const int client = b.Client();
    const uint8_t noise[] = {0x55, 0x02, 0x13};
    b.arbiter->OnReceived(noise, sizeof noise);
    b.arbiter->ClientFrame(client, Command(Lcd::Information, 4));
    b.host.RunUntil(100);
    ASSERT_EQ(b.heard[client].size(), 1u);
    EXPECT_EQ(b.heard[client][0].answer, AnswerTo(Command(Lcd::Information, 4)));
    EXPECT_EQ(b.heard[client][0].at, 3);
}

TEST(Line, ALateAnswerStillFindsItsClientAndNotTheEngine) {
    LineBench b;
    b.delayOf[6] = 45; // after the client's 30 ms window
    const int client = b.Client();
    b.arbiter->ClientFrame(client, Command(Lcd::Information, 6));
    b.host.At(31, [&] { b.engine->ProtocolFunc(Lcd::StatusRequest); });
    b.host.RunUntil(1000);
    ASSERT_EQ(b.heard[client].size(), 1u);
    EXPECT_EQ(b.heard[client][0].at, 45);
    EXPECT_EQ(b.ui.answeredUnits, std::vector<int>{1});
}

TEST(Line, TwoClientsAskingOneUnitAlikeGetAnAnswerEachInTheOrderAsked) {
    LineBench b;
    b.delayOf[6] = 45; // beyond the first client's window
    const int first = b.Client();
    const int second = b.Client();
    b.arbiter->ClientFrame(first, Command(Lcd::Information, 6)); // on the line 0..30
    b.SendAt(1, second, Command(Lcd::Information, 6));           // from 30
    b.host.RunUntil(300);
    EXPECT_EQ(b.TimesOf(Lcd::Information, 6), (std::vector<long>{0, 30}));
    ASSERT_EQ(b.heard[first].size(), 1u);
    ASSERT_EQ(b.heard[second].size(), 1u);
    EXPECT_EQ(b.heard[first][0].at, 45);
    EXPECT_EQ(b.heard[second][0].at, 75);
}

TEST(Line, AGoneLineDropsWhatWaitsAndEndsTheFrameOnIt) {
    LineBench b;
    b.silent = {1, 2};
    std::vector<std::pair<Bytes, bool>> ended;
    const int raw = b.arbiter->AddClient([](const uint8_t*, std::size_t) {}, {.raw = true},
                                         [&](const LineFrame& f, bool answered) {
                                             ended.push_back({f, answered});
                                         });
    const int client = b.Client();
    b.arbiter->ClientFrame(raw, Command(Lcd::Information, 1));
    b.arbiter->ClientFrame(client, Command(Lcd::Information, 2));
    b.arbiter->Reset();
    b.host.RunUntil(1000);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0].second);
    EXPECT_EQ(b.TimesOf(Lcd::Information, 2), std::vector<long>{});
    EXPECT_EQ(b.arbiter->Waiting(), 0u);
}

} // namespace
