// The link session of one wall: both links behind one status, and every
// report on the owner's thread. Against a real pseudo-terminal and real
// loopback sockets, on the poll loop a program without a UI runs.
#include <gtest/gtest.h>
#include <termios.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/LinkStatus.h"
#include "engine/SessionState.h"
#include "platform/posix/PollLoop.h"
#include "test_lan_helpers.h"
#include "test_serial_helpers.h"
#include "transport/LinkSession.h"

namespace novu {
namespace {

using test::LoopbackServer;
using test::PtyPair;

constexpr int WaitMs = 5000; // an upper bound for events that come; never reached when all is well

// Keeps the calls posted to it until the test runs them.
class HeldCalls : public IOwnerThread {
  public:
    void Post(std::function<void()> call) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls.size();
    }
    void RunAll() {
        std::vector<std::function<void()>> calls;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            calls.swap(m_calls);
        }
        for (auto& call : calls) {
            call();
        }
    }

  private:
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_calls;
};

class RecordingLog : public ILog {
  public:
    bool Enabled(LogTopic topic) const override { return topic == LogTopic::Link; }
    void Write(LogTopic, const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// One wall's session on a poll loop, with what its handlers saw.
struct Rig {
    explicit Rig(PollLoop& loop) : session(s, loop, loop, &store, &log) {
        LinkSession::Handlers h;
        h.status = [this](const LinkStatus& st) {
            statuses.push_back(st);
            threads.push_back(std::this_thread::get_id());
        };
        h.serialData = [this](ReceiveRing& ring) {
            threads.push_back(std::this_thread::get_id());
            // Less than the ring holds: the rest must come without new bytes.
            uint8_t part[takePerCall];
            const std::size_t n = ring.Drain(part, sizeof part);
            received.insert(received.end(), part, part + n);
        };
        h.lanData = [this](const uint8_t* area, std::size_t count) {
            received.insert(received.end(), area, area + count);
        };
        session.SetHandlers(std::move(h));
    }
    bool OpenPty(PtyPair& pty) {
        store.SetText("Ports", "COM2", pty.SlavePath());
        return session.OpenSerial("COM2");
    }
    void AimAt(const LoopbackServer& server) {
        s.IPaddress = "127.0.0.1";
        s.LanPort = server.Port();
        s.Connected = 1;
        s.LanMode = 1;
    }

    static constexpr std::size_t takePerCall = 10;
    SessionState s;
    test::MemoryStore store;
    RecordingLog log;
    LinkSession session;
    std::vector<LinkStatus> statuses;
    std::vector<std::thread::id> threads;
    std::vector<uint8_t> received;
};

TEST(LinkSessionTest, SerialLineOpensAtTheWallsFormatAndReportsOnTheOwnersThread) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    PollLoop loop;
    Rig rig(loop);
    ASSERT_TRUE(rig.OpenPty(pty));
    EXPECT_EQ(rig.session.Status(), (LinkStatus{LinkPhase::SerialOpen, pty.SlavePath(), {}}));

    termios line{};
    ASSERT_EQ(tcgetattr(pty.Master(), &line), 0);
    EXPECT_EQ(cfgetospeed(&line), speed_t(B115200));
    EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB), tcflag_t(0));

    // What goes out on the engine's serial port reaches the line.
    const uint8_t frame[] = {0x02, 0x40, 0x02, 0x01, 0x01, 0x03};
    EXPECT_EQ(rig.session.SerialPort().Write(frame, sizeof frame), sizeof frame);
    EXPECT_EQ(pty.Read(sizeof frame, WaitMs), std::vector<uint8_t>(frame, frame + sizeof frame));

    // 100 bytes in one write, taken 10 at a time: one notification from the
    // watch thread, and the session hands the ring over until it is empty.
    std::vector<uint8_t> bytes(100);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = uint8_t(i);
    }
    ASSERT_TRUE(pty.WriteAll(bytes));
    EXPECT_TRUE(loop.RunUntil([&] { return rig.received.size() == bytes.size(); }, WaitMs));
    EXPECT_EQ(rig.received, bytes);
    for (const std::thread::id id : rig.threads) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }

    rig.session.CloseSerial();
    EXPECT_EQ(rig.session.Status().phase, LinkPhase::Down);
    EXPECT_FALSE(rig.session.Serial().IsOpen());
}

TEST(LinkSessionTest, SerialFaultsReachTheStatus) {
    PollLoop loop;
    {
        // A device that is not there: the status names it and says why.
        Rig rig(loop);
        rig.store.SetText("Ports", "COM4", "/nonexistent/ttyNOVU");
        EXPECT_FALSE(rig.session.OpenSerial("COM4"));
        EXPECT_EQ(rig.session.Status(), (LinkStatus{LinkPhase::SerialFailed, "/nonexistent/ttyNOVU",
                                                    LinkReason(ENOENT)}));
    }
    {
        // The device goes away under an open line: reported once, on this thread.
        PtyPair pty;
        ASSERT_TRUE(pty.Ok());
        Rig rig(loop);
        ASSERT_TRUE(rig.OpenPty(pty));
        pty.CloseMaster();
        EXPECT_TRUE(loop.RunUntil(
            [&] { return rig.session.Status().phase == LinkPhase::SerialHungUp; }, WaitMs));
        EXPECT_EQ(rig.session.Status().peer, pty.SlavePath());
        EXPECT_TRUE(LinkClosedForGood(rig.statuses.back().phase));
        EXPECT_EQ(rig.threads.back(), std::this_thread::get_id());
        // The link said so in the log as well.
        ASSERT_FALSE(rig.log.lines.empty());
        EXPECT_NE(rig.log.lines.back().find("hung up"), std::string::npos);
    }
}

TEST(LinkSessionTest, LanLinkReportsThroughTheSameStatus) {
    LoopbackServer server;
    ASSERT_NE(server.Port(), 0);
    PollLoop loop;
    Rig rig(loop);
    rig.AimAt(server);
    const std::string peer = "127.0.0.1:" + std::to_string(server.Port());

    rig.session.OpenLan();
    const int wall = server.Accept();
    ASSERT_GE(wall, 0);
    ASSERT_TRUE(
        loop.RunUntil([&] { return rig.session.Status().phase == LinkPhase::Connected; }, WaitMs));
    EXPECT_EQ(rig.session.Status().peer, peer);

    const uint8_t frame[] = {0x02, 0x42, 0x02, 0x01, 0x01, 0x03};
    EXPECT_EQ(rig.session.LanPort().Write(frame, sizeof frame), sizeof frame);
    EXPECT_EQ(LoopbackServer::Read(wall, sizeof frame, WaitMs),
              std::vector<uint8_t>(frame, frame + sizeof frame));
    const std::vector<uint8_t> answer = {0x02, 0x42, 0x03, 0x01, 0x00, 0x01, 0x03};
    ASSERT_TRUE(LoopbackServer::SendAll(wall, answer));
    EXPECT_TRUE(loop.RunUntil([&] { return rig.received.size() == answer.size(); }, WaitMs));
    EXPECT_EQ(rig.received, answer);

    server.CloseOrderly(wall);
    EXPECT_TRUE(
        loop.RunUntil([&] { return rig.session.Status().phase == LinkPhase::Lost; }, WaitMs));
    rig.session.ReleaseLan();
    EXPECT_EQ(rig.session.Status().phase, LinkPhase::Down);

    std::vector<LinkPhase> phases;
    for (const LinkStatus& st : rig.statuses) {
        phases.push_back(st.phase);
    }
    EXPECT_EQ(phases, (std::vector<LinkPhase>{LinkPhase::Connecting, LinkPhase::Connected,
                                              LinkPhase::Lost, LinkPhase::Down}));
}

TEST(LinkSessionTest, TwoWallsOnOneLoopKeepTheirOwnLinks) {
    LoopbackServer serverA, serverB;
    PollLoop loop;
    Rig a(loop), b(loop);
    a.AimAt(serverA);
    b.AimAt(serverB);
    a.session.OpenLan();
    b.session.OpenLan();
    const int wallA = serverA.Accept();
    const int wallB = serverB.Accept();
    ASSERT_GE(wallA, 0);
    ASSERT_GE(wallB, 0);
    ASSERT_TRUE(loop.RunUntil(
        [&] {
            return a.session.Status().phase == LinkPhase::Connected &&
                   b.session.Status().phase == LinkPhase::Connected;
        },
        WaitMs));

    ASSERT_TRUE(LoopbackServer::SendAll(wallA, {0x0A}));
    ASSERT_TRUE(LoopbackServer::SendAll(wallB, {0x0B, 0x0B}));
    EXPECT_TRUE(
        loop.RunUntil([&] { return a.received.size() == 1 && b.received.size() == 2; }, WaitMs));
    serverB.Reset(wallB);
    EXPECT_TRUE(loop.RunUntil([&] { return b.session.Status().phase == LinkPhase::Lost; }, WaitMs));
    EXPECT_EQ(a.received, (std::vector<uint8_t>{0x0A}));
    EXPECT_EQ(b.received, (std::vector<uint8_t>{0x0B, 0x0B}));
    // One wall's loss is not the other's.
    EXPECT_EQ(a.session.Status().phase, LinkPhase::Connected);
}

TEST(LinkSessionTest, ACallPostedBeforeTheSessionWentDoesNothing) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    PollLoop loop;
    HeldCalls owner;
    SessionState s;
    test::MemoryStore store;
    store.SetText("Ports", "COM2", pty.SlavePath());
    int handled = 0;
    {
        auto session = std::make_unique<LinkSession>(s, loop, owner, &store);
        LinkSession::Handlers h;
        h.serialData = [&](ReceiveRing&) { ++handled; };
        session->SetHandlers(std::move(h));
        ASSERT_TRUE(session->OpenSerial("COM2"));
        ASSERT_TRUE(pty.WriteAll({0x02, 0x03}));
        // The watch thread has posted its notification, which waits with the owner.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
        while (owner.Count() == 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GT(owner.Count(), 0u);
    }
    owner.RunAll();
    EXPECT_EQ(handled, 0);
}

} // namespace
} // namespace novu
