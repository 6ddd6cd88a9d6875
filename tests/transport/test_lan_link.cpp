// The LAN link against a loopback server of the test's own.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "engine/SessionState.h"
#include "platform/posix/PollLoop.h"
#include "test_lan_helpers.h"
#include "transport/LanLink.h"

namespace novu {
namespace {

using test::LoopbackServer;

// One call of the receive handler. The area is copied at its full size, so a test can also check
// the bytes behind the received ones.
struct Receive {
    std::vector<uint8_t> area; // the whole receive area as handed over
    std::size_t count;
};

class LanLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The server's port stays 0 when it could not bind or listen. The fatal assertion then
        // ends SetUp, and gtest skips the test body instead of letting it connect to nothing.
        ASSERT_NE(m_server.Port(), 0);
        m_s.IPaddress = "127.0.0.1";
        m_s.LanPort = m_server.Port();
        // With Connected at 0 the link leaves arriving bytes unread
        // (NothingIsReadWhileDisconnected checks this), so tests that expect data need it at 1.
        m_s.Connected = 1;
        m_s.LanMode = 1;
        m_link.SetReceiveHandler([this](const uint8_t* area, std::size_t count) {
            // Copies ReceiveAreaSize bytes whatever count says, so the pointer handed over must
            // span the whole area even for a one-byte receive.
            m_receives.push_back(
                {std::vector<uint8_t>(area, area + LanLink::ReceiveAreaSize), count});
        });
    }

    // Connects the main socket and returns the server's end of it.
    int ConnectMain() {
        // Accept blocks without turning m_loop. That works because the kernel finishes a loopback
        // handshake by itself once the connect has begun. The link learns of it when the loop
        // runs, so the wait for the Readable watch comes last; without it a test could start
        // before the link is ready to receive.
        m_link.OpenMain();
        const int fd = m_server.Accept();
        // EXPECT, since gtest's fatal ASSERT macros need a function returning void. After a
        // failure the caller gets -1.
        EXPECT_GE(fd, 0);
        EXPECT_TRUE(m_loop.RunUntil(
            [&] { return m_loop.IsWatched(m_link.MainSocket()->Fd(), FdEvent::Readable); }, 3000));
        return fd;
    }

    // Callbacks the loop runs in ms; an idle link runs none.
    int CallbacksWithin(int ms) {
        int ran = 0;
        const auto end = m_loop.Now() + std::chrono::milliseconds(ms);
        // The window is waited out in full even when callbacks come early, so a watch that keeps
        // firing shows up as a large sum rather than as a single callback.
        while (m_loop.Now() < end) {
            ran += m_loop.RunOnce(10);
        }
        return ran;
    }

    // The send's own result is ignored; what the peer reads is the proof. On a timeout the vector
    // comes back short, so comparing it with the bytes sent fails instead of hanging.
    std::vector<uint8_t> SentToServer(int serverFd, const std::vector<uint8_t>& bytes) {
        m_link.SendActive(bytes.data(), bytes.size());
        return LoopbackServer::Read(serverFd, bytes.size(), 2000);
    }

    LoopbackServer m_server;
    SessionState m_s;
    PollLoop m_loop;
    // Built on m_s and m_loop, so it must stay declared after them: members are constructed in
    // this order and destroyed in reverse. Tests change m_s later to steer the link.
    LanLink m_link{m_s, m_loop};
    std::vector<Receive> m_receives;
};

const std::vector<uint8_t> Frame{0x02, 0x42, 0x02, 0x01, 0x01, 0x03};

TEST_F(LanLinkTest, SendsFramesOnTheMainSocket) {
    const int peer = ConnectMain();
    EXPECT_EQ(m_s.UseReconnectSocket, 0);
    EXPECT_EQ(m_link.ActiveSocket(), m_link.MainSocket());
    // Writes through the port wrapper instead of calling SendActive, so this covers the wrapper's
    // path to the active socket and the byte count it returns.
    LanLinkPort port(m_link);
    EXPECT_EQ(port.Write(Frame.data(), Frame.size()), Frame.size());
    EXPECT_EQ(LoopbackServer::Read(peer, Frame.size(), 2000), Frame);
}

TEST_F(LanLinkTest, HandsOverEachReceiveInAZeroedArea) {
    const int peer = ConnectMain();
    // 300 bytes of 0xAA go first, then 10 of 0x55. If the area were not cleared in between,
    // positions 10 to 299 would still hold 0xAA and the comparison with the zero-filled area would
    // fail.
    const std::vector<uint8_t> big(300, 0xAA);
    ASSERT_TRUE(LoopbackServer::SendAll(peer, big));
    ASSERT_TRUE(m_loop.RunUntil([&] { return !m_receives.empty(); }, 3000));
    ASSERT_EQ(m_receives[0].count, 300u);
    EXPECT_EQ(std::vector<uint8_t>(m_receives[0].area.begin(), m_receives[0].area.begin() + 300),
              big);

    // A short receive must not carry the tail of the one before.
    const std::vector<uint8_t> small(10, 0x55);
    ASSERT_TRUE(LoopbackServer::SendAll(peer, small));
    ASSERT_TRUE(m_loop.RunUntil([&] { return m_receives.size() == 2; }, 3000));
    std::vector<uint8_t> expected(LanLink::ReceiveAreaSize, 0);
    std::fill_n(expected.begin(), 10, 0x55);
    EXPECT_EQ(m_receives[1].count, 10u);
    EXPECT_EQ(m_receives[1].area, expected);
}

TEST_F(LanLinkTest, ReceiveIsLimitedToTheArea) {
    const int peer = ConnectMain();
    // How the stream is cut into receives is left open: the test checks the total and the ceiling
    // for each call. Since the wait is for exactly 2500, lost or duplicated bytes let it time out.
    ASSERT_TRUE(LoopbackServer::SendAll(peer, std::vector<uint8_t>(2500, 0x11)));
    ASSERT_TRUE(m_loop.RunUntil(
        [&] {
            std::size_t total = 0;
            for (const auto& r : m_receives) {
                total += r.count;
            }
            return total == 2500;
        },
        3000));
    for (const auto& r : m_receives) {
        EXPECT_LE(r.count, LanLink::ReceiveAreaSize);
    }
}

// errorCode is what OnClosed is given, 0 standing for an orderly close; replaced says whether a
// new connection must follow.
struct CloseCase {
    const char* name;
    int errorCode;
    bool replaced;
};

// gtest finds this by argument-dependent lookup and prints the case name for a parameter instead
// of its raw bytes.
void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class LanCloseReasonTest : public LanLinkTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(LanCloseReasonTest, OnlyAnAbortOpensAReplacement) {
    const CloseCase& c = GetParam();
    const int first = ConnectMain();
    // The code is handed in directly, so timeouts and aborts can be tested without provoking them
    // on a real connection.
    m_link.OnClosed(m_link.MainSocket(), c.errorCode);

    EXPECT_EQ(m_link.MainSocket(), nullptr);
    EXPECT_TRUE(LoopbackServer::SeesEndOfStream(first));
    EXPECT_EQ(m_s.UseReconnectSocket, c.replaced ? 1 : 0);
    if (!c.replaced) {
        EXPECT_EQ(m_link.ReconnectSocket(), nullptr);
        EXPECT_EQ(m_link.ActiveSocket(), nullptr);
        // That no connection comes can only be shown by waiting, so this uses 200 ms instead of
        // the default 3000.
        EXPECT_EQ(m_server.Accept(200), -1);
        EXPECT_EQ(m_link.SendActive(Frame.data(), Frame.size()), 0u);
        return;
    }
    ASSERT_NE(m_link.ReconnectSocket(), nullptr);
    EXPECT_EQ(m_link.ActiveSocket(), m_link.ReconnectSocket());
    const int second = m_server.Accept();
    ASSERT_GE(second, 0);
    // Sent before the loop has run again: the accepted handshake is enough for the kernel to take
    // the bytes, and the link must already route them to the replacement.
    EXPECT_EQ(SentToServer(second, Frame), Frame);
    // And the replacement's receives reach the handler.
    ASSERT_TRUE(m_loop.RunUntil(
        [&] { return m_loop.IsWatched(m_link.ReconnectSocket()->Fd(), FdEvent::Readable); }, 3000));
    ASSERT_TRUE(LoopbackServer::SendAll(second, {0x02, 0x42}));
    EXPECT_TRUE(m_loop.RunUntil([&] { return m_receives.size() == 1; }, 3000));
}

// The generator's result becomes the end of the test name, as in
// OnlyAnAbortOpensAReplacement/TimedOut. gtest needs these names to be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, LanCloseReasonTest,
                         ::testing::Values(CloseCase{"TimedOut", ETIMEDOUT, true},
                                           CloseCase{"Aborted", ECONNABORTED, true},
                                           CloseCase{"Orderly", 0, false},
                                           CloseCase{"Reset", ECONNRESET, false},
                                           CloseCase{"Unreachable", EHOSTUNREACH, false},
                                           CloseCase{"BrokenPipe", EPIPE, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LanLinkTest, TwoAbortsInARowLeaveOnlyTheNewestReplacement) {
    const int first = ConnectMain();
    m_link.OnClosed(m_link.MainSocket(), ECONNABORTED);
    const int second = m_server.Accept();
    ASSERT_GE(second, 0);
    // Now the replacement itself is lost, so the link has to drop it and open another in the same
    // slot. The server sees three connections in all, and the first two must reach end of stream.
    m_link.OnClosed(m_link.ReconnectSocket(), ETIMEDOUT);
    const int third = m_server.Accept();
    ASSERT_GE(third, 0);

    EXPECT_EQ(m_link.MainSocket(), nullptr);
    ASSERT_NE(m_link.ReconnectSocket(), nullptr);
    EXPECT_EQ(m_s.UseReconnectSocket, 1);
    EXPECT_TRUE(LoopbackServer::SeesEndOfStream(first));
    EXPECT_TRUE(LoopbackServer::SeesEndOfStream(second));
    EXPECT_EQ(SentToServer(third, Frame), Frame);
    EXPECT_EQ(m_server.Accept(200), -1);
}

TEST_F(LanLinkTest, DisconnectReleasesTheReplacementInUse) {
    ConnectMain();
    m_link.OnClosed(m_link.MainSocket(), ECONNABORTED);
    const int replacement = m_server.Accept();
    ASSERT_GE(replacement, 0);

    // Release has to clear UseReconnectSocket as well as the socket; otherwise the state would
    // still point at a replacement that is gone.
    m_link.Release();
    EXPECT_EQ(m_link.ReconnectSocket(), nullptr);
    EXPECT_EQ(m_link.MainSocket(), nullptr);
    EXPECT_EQ(m_s.UseReconnectSocket, 0);
    EXPECT_TRUE(LoopbackServer::SeesEndOfStream(replacement));
    EXPECT_EQ(m_link.SendActive(Frame.data(), Frame.size()), 0u);
}

TEST_F(LanLinkTest, DisconnectReleasesTheMainSocket) {
    const int peer = ConnectMain();
    m_link.Release();
    EXPECT_EQ(m_link.MainSocket(), nullptr);
    EXPECT_TRUE(LoopbackServer::SeesEndOfStream(peer));
    // A watch left behind on the released descriptor could still run callbacks here.
    EXPECT_EQ(CallbacksWithin(100), 0);
}

// After a close without replacement no socket is left to release; the
// disconnect must cope, whichever socket was in use.
struct LostSocketCase {
    const char* name;
    bool replacementInUse;
};

void PrintTo(const LostSocketCase& c, std::ostream* os) {
    *os << c.name;
}

class LanDisconnectAfterLossTest : public LanLinkTest,
                                   public ::testing::WithParamInterface<LostSocketCase> {};

TEST_P(LanDisconnectAfterLossTest, ReleaseWithoutSocketIsHarmless) {
    ConnectMain();
    if (GetParam().replacementInUse) {
        // Two steps to lose the replacement: ETIMEDOUT opens it, then ECONNRESET closes it without
        // opening another. The accept in between takes its connection off the server's queue, so
        // the later ConnectMain gets its own.
        m_link.OnClosed(m_link.MainSocket(), ETIMEDOUT);
        ASSERT_GE(m_server.Accept(), 0);
        m_link.OnClosed(m_link.ReconnectSocket(), ECONNRESET);
    } else {
        m_link.OnClosed(m_link.MainSocket(), 0);
    }
    ASSERT_EQ(m_link.ActiveSocket(), nullptr);
    m_link.Release();
    EXPECT_EQ(m_s.UseReconnectSocket, 0);
    EXPECT_EQ(m_link.MainSocket(), nullptr);
    EXPECT_EQ(m_link.ReconnectSocket(), nullptr);
    // And the link can be connected again.
    const int peer = ConnectMain();
    EXPECT_EQ(SentToServer(peer, Frame), Frame);
}

INSTANTIATE_TEST_SUITE_P(Cases, LanDisconnectAfterLossTest,
                         ::testing::Values(LostSocketCase{"MainLost", false},
                                           LostSocketCase{"ReplacementLost", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PeerCloseCase {
    const char* name;
    bool reset;
};

void PrintTo(const PeerCloseCase& c, std::ostream* os) {
    *os << c.name;
}

class LanPeerCloseTest : public LanLinkTest, public ::testing::WithParamInterface<PeerCloseCase> {};

TEST_P(LanPeerCloseTest, PeerCloseLeavesNoSocketAndAQuietLoop) {
    const int peer = ConnectMain();
    // Taken while the socket exists, because the check for a leftover watch comes after the link
    // has dropped it.
    const int fd = m_link.MainSocket()->Fd();
    if (GetParam().reset) {
        // Unlike the OnClosed tests, here the close arrives over the connection and the link must
        // notice it while the loop runs. Reset sends an RST through a zero linger time;
        // CloseOrderly ends the stream normally.
        m_server.Reset(peer);
    } else {
        m_server.CloseOrderly(peer);
    }
    ASSERT_TRUE(m_loop.RunUntil([&] { return m_link.MainSocket() == nullptr; }, 3000));
    EXPECT_EQ(m_link.ReconnectSocket(), nullptr);
    EXPECT_EQ(m_s.UseReconnectSocket, 0);
    EXPECT_FALSE(m_loop.IsWatched(fd, FdEvent::Readable));
    EXPECT_EQ(m_server.Accept(200), -1);
    EXPECT_EQ(CallbacksWithin(200), 0);
    EXPECT_EQ(m_link.SendActive(Frame.data(), Frame.size()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, LanPeerCloseTest,
                         ::testing::Values(PeerCloseCase{"Reset", true},
                                           PeerCloseCase{"Orderly", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LanLinkTest, NobodyListeningStillLeavesTheLinkOpen) {
    // Replaces the port from SetUp before OpenMain, so the connect is refused although m_server is
    // still listening on its own port.
    m_s.LanPort = test::UnusedLoopbackPort();
    m_link.OpenMain();
    EXPECT_EQ(CallbacksWithin(200), 1); // the failed connect, reported once
    ASSERT_NE(m_link.MainSocket(), nullptr);
    const int fd = m_link.MainSocket()->Fd();
    // A socket whose connect failed keeps polling as ready, so either watch left in place would
    // call back again and again and break the count of one above.
    EXPECT_FALSE(m_loop.IsWatched(fd, FdEvent::Readable));
    EXPECT_FALSE(m_loop.IsWatched(fd, FdEvent::Writable));
    // Sends go nowhere, without a signal that would end the console.
    EXPECT_EQ(m_link.SendActive(Frame.data(), Frame.size()), 0u);
    EXPECT_EQ(CallbacksWithin(100), 0);
    m_link.Release();
    EXPECT_EQ(m_link.MainSocket(), nullptr);
}

TEST_F(LanLinkTest, NothingIsReadWhileDisconnected) {
    const int peer = ConnectMain();
    m_s.Connected = 0;
    ASSERT_TRUE(LoopbackServer::SendAll(peer, Frame));
    // Gives the loop a chance to read the waiting bytes; they must stay in the kernel's buffer.
    // Nothing more is sent after Connected returns to 1, so the receive below must deliver these
    // same bytes.
    m_loop.RunOnce(200);
    EXPECT_TRUE(m_receives.empty());
    m_s.Connected = 1;
    ASSERT_TRUE(m_loop.RunUntil([&] { return !m_receives.empty(); }, 3000));
    EXPECT_EQ(m_receives[0].count, Frame.size());
}

TEST_F(LanLinkTest, AnAddressThatIsNoDottedQuadIsNotConnected) {
    // The server listens on the loopback address at this very port, so a link that resolved the
    // name would show up in Accept.
    m_s.IPaddress = "localhost";
    m_link.OpenMain();
    ASSERT_NE(m_link.MainSocket(), nullptr);
    EXPECT_EQ(m_server.Accept(200), -1);
    EXPECT_EQ(m_link.SendActive(Frame.data(), Frame.size()), 0u);
}

} // namespace
} // namespace novu
