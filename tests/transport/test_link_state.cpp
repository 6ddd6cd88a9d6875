// What the links say they are doing, the moment they learn it: the LAN link
// against a loopback server of the test's own, the serial link against a
// real pseudo-terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>

#include "engine/LinkStatus.h"
#include "engine/SessionState.h"
#include "platform/posix/PollLoop.h"
#include "test_lan_helpers.h"
#include "test_serial_helpers.h"
#include "transport/CSerialLink.h"
#include "transport/LanLink.h"

namespace novu {
namespace {

using test::LoopbackServer;

// The LAN link wired to a poll loop, with every status it reports kept.
struct LanRig {
    // The handler is set before any test opens the link, so seen starts with the first status of
    // the first connect. It captures this, so a rig has to stay where it was built.
    LanRig() {
        s.IPaddress = "127.0.0.1";
        s.LanPort = server.Port();
        s.Connected = 1;
        s.LanMode = 1;
        link.SetStatusHandler([this](const LinkStatus& st) { seen.push_back(st); });
    }

    bool RunUntilPhase(LinkPhase phase) {
        // Looks at the current status, not at the history in seen. A test waiting for a phase it
        // has been in before must first make sure the link has left it.
        return loop.RunUntil([&] { return link.Status().phase == phase; }, 3000);
    }

    // Connects the main socket; the server's end of it.
    int Connect() {
        // The server takes the connection before the loop runs; Connected follows when the loop
        // lets the link see that its connect is complete.
        link.OpenMain();
        const int peer = server.Accept();
        EXPECT_GE(peer, 0);
        EXPECT_TRUE(RunUntilPhase(LinkPhase::Connected));
        return peer;
    }

    // Drops peer and reason, so a case can state the order of phases alone.
    std::vector<LinkPhase> Phases() const {
        std::vector<LinkPhase> out;
        for (const LinkStatus& st : seen) {
            out.push_back(st.phase);
        }
        return out;
    }

    LoopbackServer server;
    // Holds its port for the whole life of the rig, so a connect to it stays refused and no client
    // socket can be given that number in the meantime.
    test::RefusingLoopbackPort refusing;
    SessionState s;
    PollLoop loop;
    LanLink link{s, loop};
    std::vector<LinkStatus> seen;
};

// act drives a fresh rig through one scenario, then the test compares what was reported.
struct LanStatusCase {
    const char* name;
    std::function<void(LanRig&)> act;
    // The complete sequence: a status missing, repeated or out of order fails the case.
    std::vector<LinkPhase> phases;
    std::string reason; // of the last status
};

void PrintTo(const LanStatusCase& c, std::ostream* os) {
    *os << c.name;
}

class LanStatusCases : public ::testing::TestWithParam<LanStatusCase> {};

using P = LinkPhase;

TEST_P(LanStatusCases, EachChangeIsToldAsItHappens) {
    const LanStatusCase& c = GetParam();
    LanRig rig;
    ASSERT_NE(rig.server.Port(), 0);
    c.act(rig);
    EXPECT_EQ(rig.Phases(), c.phases);
    ASSERT_FALSE(rig.seen.empty());
    EXPECT_EQ(rig.seen.back().reason, c.reason);
    // Asking the link and listening to it must agree: the last status told is also the one Status
    // returns.
    EXPECT_EQ(rig.link.Status(), rig.seen.back());
}

INSTANTIATE_TEST_SUITE_P(
    Lan, LanStatusCases,
    ::testing::Values(
        LanStatusCase{
            "Connects", [](LanRig& r) { r.Connect(); }, {P::Connecting, P::Connected}, ""},
        LanStatusCase{"PeerClosesOrderly",
                      [](LanRig& r) {
                          // Connect runs first, as the argument, and returns once the link is
                          // Connected. So the close cannot overtake that status.
                          r.server.CloseOrderly(r.Connect());
                          EXPECT_TRUE(r.RunUntilPhase(P::Lost));
                      },
                      {P::Connecting, P::Connected, P::Lost},
                      "closed by the peer"},
        LanStatusCase{"PeerResets",
                      [](LanRig& r) {
                          // The reset reaches the link as ECONNRESET, so the reason is the
                          // system's text for it, not the wording of an orderly close.
                          r.server.Reset(r.Connect());
                          EXPECT_TRUE(r.RunUntilPhase(P::Lost));
                      },
                      {P::Connecting, P::Connected, P::Lost},
                      std::strerror(ECONNRESET)},
        // An abort opens the replacement, which the server takes.
        LanStatusCase{"AbortIsReplaced",
                      [](LanRig& r) {
                          r.Connect();
                          r.link.OnClosed(r.link.MainSocket(), ECONNABORTED);
                          // Checked before the loop runs again: OnClosed itself must have reported
                          // Reconnecting, with the cause. That also keeps the wait below from
                          // being met by the first Connected. Once the replacement connects, the
                          // reason is empty again.
                          EXPECT_EQ(LinkStatusText(r.link.Status()),
                                    "lost, reconnecting (" +
                                        std::string(std::strerror(ECONNABORTED)) + ")");
                          EXPECT_GE(r.server.Accept(), 0);
                          EXPECT_TRUE(r.RunUntilPhase(P::Connected));
                      },
                      {P::Connecting, P::Connected, P::Reconnecting, P::Connected},
                      ""},
        LanStatusCase{"ReplacementFindsNobody",
                      [](LanRig& r) {
                          r.Connect();
                          // The open connection is unaffected; the new port counts when the
                          // replacement is opened. The final reason is therefore the refusal of
                          // that connect, not the ETIMEDOUT that ended the first one.
                          r.s.LanPort = r.refusing.Port();
                          r.link.OnClosed(r.link.MainSocket(), ETIMEDOUT);
                          EXPECT_TRUE(r.RunUntilPhase(P::NoPeer));
                      },
                      {P::Connecting, P::Connected, P::Reconnecting, P::NoPeer},
                      std::strerror(ECONNREFUSED)},
        LanStatusCase{"NobodyListening",
                      [](LanRig& r) {
                          r.s.LanPort = r.refusing.Port();
                          r.link.OpenMain();
                          EXPECT_TRUE(r.RunUntilPhase(P::NoPeer));
                      },
                      {P::Connecting, P::NoPeer},
                      std::strerror(ECONNREFUSED)},
        // The start-up query goes out at once and may take the refusal
        // from the socket before the connect's completion is looked at.
        LanStatusCase{"SendBeforeTheRefusalIsSeen",
                      [](LanRig& r) {
                          r.s.LanPort = r.refusing.Port();
                          r.link.OpenMain();
                          const uint8_t query[] = {0x02, 0xE3, 0x02, 0x01, 0x01, 0x03};
                          // Reading a socket's pending error clears it. If this send takes the
                          // refusal, the later completion check may find none, yet the link must
                          // still end in NoPeer with ECONNREFUSED and must not take the connect
                          // for a success.
                          r.link.SendActive(query, sizeof query);
                          EXPECT_TRUE(r.RunUntilPhase(P::NoPeer));
                          // Time for a second report to turn up, which would make the phase list
                          // too long.
                          r.loop.RunFor(100);
                      },
                      {P::Connecting, P::NoPeer},
                      std::strerror(ECONNREFUSED)},
        LanStatusCase{"NameInsteadOfAddress",
                      [](LanRig& r) {
                          r.s.IPaddress = "localhost";
                          // No loop run follows, so both statuses must come from within OpenMain.
                          r.link.OpenMain();
                      },
                      {P::Connecting, P::NoPeer},
                      std::strerror(EINVAL)},
        LanStatusCase{"Disconnect",
                      [](LanRig& r) {
                          r.Connect();
                          // Down is told during the call as well, and without a reason, since this
                          // end chose to disconnect.
                          r.link.Release();
                      },
                      {P::Connecting, P::Connected, P::Down},
                      ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LanStatus, ConnectingNamesThePeer) {
    LanRig rig;
    rig.link.OpenMain();
    // The loop has not run and nothing was accepted, so the first status must already carry
    // address and port, joined by a colon.
    ASSERT_FALSE(rig.seen.empty());
    EXPECT_EQ(LinkStatusText(rig.seen.front()),
              "connecting to 127.0.0.1:" + std::to_string(rig.server.Port()));
}

class SerialHangUpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_pty.Ok());
        // Maps the port name COM3 to the pseudo-terminal's slave path, which Open looks up in the
        // store.
        m_store.SetText("Ports", "COM3", m_pty.SlavePath());
        m_link.SetHangUpHandler([this] { ++m_hangUps; });
    }

    test::PtyPair m_pty;
    test::MemoryStore m_store;
    CSerialLink m_link{&m_store};
    // Atomic because the handler may run on the link's watch thread while the test thread reads
    // the count.
    std::atomic<int> m_hangUps{0};
};

TEST_F(SerialHangUpTest, HangUpIsToldOnce) {
    ASSERT_TRUE(m_link.Open("COM3", 115200, 8, 0, 0));
    EXPECT_EQ(m_link.OpenError(), 0);
    // Waits until the watch thread is running, so the hang-up happens under a line that is being
    // watched.
    ASSERT_TRUE(test::WaitFor([&] { return m_link.WatchThreadTid() != 0; }));
    EXPECT_EQ(m_hangUps.load(), 0);
    // Closing the master end hangs up the slave, much as if the device had been unplugged.
    m_pty.CloseMaster();
    ASSERT_TRUE(test::WaitFor([&] { return m_hangUps.load() > 0; }));
    // A hung-up terminal stays ready for polling, so a watcher that carried on would report again
    // within this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(m_hangUps.load(), 1);
    // Closing the line on this side must not count as another hang-up.
    m_link.Close();
    EXPECT_EQ(m_hangUps.load(), 1);
}

TEST_F(SerialHangUpTest, FailedOpenKeepsTheReason) {
    m_store.SetText("Ports", "COM4", "/nonexistent/ttyNOVU");
    EXPECT_FALSE(m_link.Open("COM4", 115200, 8, 0, 0));
    EXPECT_EQ(m_link.OpenError(), ENOENT);
    // COM3 leads to a working terminal, so the rate 12345 is what makes this open fail. EINVAL
    // must replace the ENOENT kept from the attempt before.
    EXPECT_FALSE(m_link.Open("COM3", 12345, 8, 0, 0));
    EXPECT_EQ(m_link.OpenError(), EINVAL);
    EXPECT_EQ(m_hangUps.load(), 0);
}

} // namespace
} // namespace novu
