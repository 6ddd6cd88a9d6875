// One wall's session assembled as the programs assemble it, on virtual time:
// the engine's frames leave through the session's ports (and its traffic
// sink), a scripted wall answers through the session's receive entry, and
// the link's reports end a run as the real links do.
#include <gtest/gtest.h>

#include <deque>

#include "WallBench.h"
#include "wall/Session.h"

using namespace novu;
using namespace novu::wall;
using namespace novu::wall::test;

namespace {

using State = TargetOutcome::State;

// No descriptor is watched: no link is opened here.
class NoWatcher : public IFdWatcher {
  public:
    void Watch(int, FdEvent, std::function<void()>) override {}
    void Unwatch(int, FdEvent) override {}
};

struct SessionBench {
    VirtualTimerHost clock;
    SplitTimers split{clock};
    NoWatcher watcher;
    ClockOwner owner{clock};
    WallSession session{{split.First(), split.Second(), watcher, owner, nullptr, nullptr}};
    ScriptedWall wall;
    std::vector<Bytes> sent, received;
    std::vector<int> answered, silent;
    RunSettings settings;

    SessionBench() {
        settings.columns = 3;
        settings.rows = 1;
        settings.retries = 2;
        session.SetTraffic([this](Direction d, const uint8_t* bytes, std::size_t n) {
            const Bytes b(bytes, bytes + n);
            (d == Direction::Sent ? sent : received).push_back(b);
            if (d != Direction::Sent) {
                return;
            }
            if (const auto answer = wall.Reply(b)) {
                clock.At(clock.Now() + 5,
                         [this, a = *answer] { session.Received(a.data(), a.size(), true); });
            }
        });
        WallSession::Handlers h;
        h.answered = [this](int unit) { answered.push_back(unit); };
        h.silent = [this](int unit) { silent.push_back(unit); };
        session.SetHandlers(h);
        // As an open LAN link leaves the state.
        session.State().LanMode = 1;
        session.State().Connected = 1;
    }

    RunOutcome Run(const Plan& plan) {
        std::optional<RunOutcome> out;
        session.Runner().Start(plan, settings, {}, [&out](const RunOutcome& o) { out = o; });
        const long end = clock.Now() + 600000;
        while (!out && clock.Now() < end) {
            clock.Advance(1);
        }
        endedAt = clock.Now();
        return out.value_or(RunOutcome{});
    }
    long endedAt = 0;
};

TEST(Session, APlanRunsThroughTheSessionsPortsAndReceiveEntry) {
    SessionBench b;
    b.wall.silent = {2};
    const RunOutcome out = b.Run(BuildPlan(StatusCommand(), AllUnits(), b.settings));
    EXPECT_EQ(States(out), (std::vector<State>{State::Answered, State::Silent, State::Answered}));
    EXPECT_FALSE(out.timedOut);
    // Two transmissions to the silent unit, one to each other; each answer heard.
    EXPECT_EQ(b.sent.size(), 4u);
    EXPECT_EQ(b.received, (std::vector<Bytes>{StatusAnswer(1), StatusAnswer(3)}));
    EXPECT_EQ(b.answered, (std::vector<int>{1, 3}));
    EXPECT_EQ(b.silent, (std::vector<int>{2}));
    // Ended when the engine ended the last read, long before a job's safety bound.
    EXPECT_LT(b.endedAt, 10000);
}

TEST(Session, ALinkLostForGoodEndsTheRunWithItsReason) {
    SessionBench b;
    LinkStatus lost;
    lost.phase = LinkPhase::Lost;
    lost.peer = "127.0.0.1:9761";
    lost.reason = "Connection reset by peer";
    std::vector<LinkPhase> heard;
    WallSession::Handlers h;
    h.status = [&](const LinkStatus& s) { heard.push_back(s.phase); };
    b.session.SetHandlers(h);
    b.clock.At(400, [&] { b.session.StatusChanged(lost); });
    const RunOutcome out = b.Run(BuildPlan(PowerCommand(true), AllUnits(), b.settings));
    EXPECT_TRUE(out.linkLost);
    EXPECT_EQ(out.linkProblem,
              "the connection to 127.0.0.1:9761 was closed: Connection reset by peer");
    EXPECT_EQ(States(out),
              (std::vector<State>{State::Answered, State::NotReached, State::NotReached}));
    EXPECT_EQ(heard, (std::vector<LinkPhase>{LinkPhase::Lost}));
    // Connected again, the next run goes out.
    LinkStatus back;
    back.phase = LinkPhase::Connected;
    b.session.StatusChanged(back);
    EXPECT_EQ(States(b.Run(BuildPlan(InfoCommand(), Units({3}), b.settings))),
              (std::vector<State>{State::Answered}));
}

TEST(Session, AnOwnerOfTheLineTakesTheReceivedBytesInstead) {
    SessionBench b;
    std::vector<Bytes> taken;
    WallSession::Handlers h;
    h.received = [&](const uint8_t* bytes, std::size_t n, bool lan) {
        EXPECT_TRUE(lan);
        taken.emplace_back(bytes, bytes + n);
    };
    b.session.SetHandlers(h);
    const Bytes frame{2, 0x40, 2, 1, 1, 3};
    b.session.Port(true).Write(frame.data(), frame.size()); // the owner's own frame
    b.clock.Advance(50);
    EXPECT_EQ(b.sent, (std::vector<Bytes>{frame}));
    EXPECT_EQ(taken, (std::vector<Bytes>{Answer(0x40, {1, 1})}));
    EXPECT_FALSE(b.session.Runner().Running());
}

TEST(Session, LinkLostTextNamesHowTheLinkWent) {
    LinkStatus s;
    s.peer = "/dev/ttyS0";
    s.phase = LinkPhase::SerialHungUp;
    EXPECT_EQ(LinkLostText(s), "the serial device /dev/ttyS0 hung up");
    s.peer = "127.0.0.1:1";
    s.phase = LinkPhase::NoPeer;
    s.reason = "Connection refused";
    EXPECT_EQ(LinkLostText(s), "the connection to 127.0.0.1:1 was refused: Connection refused");
}

} // namespace
