// The protocol core wired to the real transports as the console wires them,
// against the wall simulator running as a child process: over loopback TCP
// and over a pseudo-terminal, in real time on a PollLoop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "CoreOnWallSim.h"
#include "engine/ProtocolEngine.h"
#include "engine/SessionState.h"
#include "platform/posix/PollLoop.h"
#include "platform/posix/PollTimerHost.h"
#include "protocol/FrameCodec.h"
#include "test_lan_helpers.h"
#include "transport/CSerialLink.h"
#include "transport/LanLink.h"

namespace novu {
namespace {

using test::Clock;
using test::CoreOnWallSim;
using test::Link;
using test::LinkName;
using test::UiRecorder;

class E2eCoreTest : public ::testing::TestWithParam<Link>, protected CoreOnWallSim {
  protected:
    void SetUp() override {
#ifndef NOVU_WALLSIM_PATH
        GTEST_SKIP() << "novu-wallsim is not built";
#endif
        m_s.Xnum = 2;
        m_s.Ynum = 2;
        m_s.CurrentPDPID = 1;
        ASSERT_TRUE(Connect(GetParam(), "2x2"));
    }

    void TearDown() override {
        Disconnect();
        EXPECT_TRUE(m_ui.boxes.empty()) << m_ui.boxes.front();
    }

    // The code is compared as well, so an answer to some other command does not end the wait.
    bool AnsweredWith(uint8_t code, int maxMs = 5000) {
        return m_loop.RunUntil([&] { return m_s.AnswerReceived == 1 && m_s.RxFrame[1] == code; },
                               maxMs);
    }
};

TEST_P(E2eCoreTest, InfoToOneUnitIsAnswered) {
    m_s.CmndMode = ModeOneUnit;
    // Differs from the unit set in SetUp, so a frame sent to the wrong unit would show in the
    // answer.
    m_s.CurrentPDPID = 3;
    m_engine.ProtocolFunc(0x42);
    ASSERT_TRUE(AnsweredWith(0x42));
    EXPECT_EQ(m_s.RxFrame[0], Stx);
    EXPECT_EQ(m_s.RxFrame[3], 3); // the unit that answered
    // The command ends by itself once answered.
    EXPECT_TRUE(m_loop.RunUntil([&] { return m_s.ProtocolBusy == 0; }, 5000));
}

TEST_P(E2eCoreTest, PowerOnReachesEveryUnitInTurn) {
    m_s.CmndMode = ModeAllUnits;
    m_engine.ProtocolFunc(0x40);
    ASSERT_TRUE(m_loop.RunUntil(
        [&] {
            // This asks only that all four lines have appeared; their order is checked further
            // down from the recorded frames.
            for (int id = 1; id <= 4; ++id) {
                if (!m_sim.Printed("unit " + std::to_string(id) + ": power on")) {
                    return false;
                }
            }
            return true;
        },
        10000));
    EXPECT_TRUE(m_loop.RunUntil([&] { return m_s.ProtocolBusy == 0; }, 5000));

    // The first frame to each unit, in the order they left.
    const auto& sent = GetParam() == Link::Tcp ? m_lanPort.sent : m_serialPort.sent;
    std::vector<std::pair<int, Clock::time_point>> firsts;
    for (const auto& f : sent) {
        ASSERT_EQ(f.bytes.size(), 6u);
        ASSERT_EQ(f.bytes[1], 0x40);
        const int id = f.bytes[3];
        // Repeats to the same unit are folded into one entry. Units 1, 1, 2, 3, 4 give four
        // entries, while going back, as in 1, 2, 1, 3, 4, gives five and fails the size check.
        if (firsts.empty() || firsts.back().first != id) {
            firsts.emplace_back(id, f.at);
        }
    }
    ASSERT_EQ(firsts.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(firsts[i].first, i + 1);
        if (i > 0) {
            // The engine moves on 350 ms after the answered frame; loosely.
            EXPECT_GE(firsts[i].second - firsts[i - 1].second, std::chrono::milliseconds(300));
        }
    }
}

TEST_P(E2eCoreTest, StatusRequestBringsTheUnitsStatus) {
    m_s.CmndMode = ModeOneUnit;
    m_s.CurrentPDPID = 2;
    m_engine.ProtocolFunc(0x87);
    ASSERT_TRUE(AnsweredWith(0x87));
    EXPECT_EQ(m_s.RxFrame[2], 35);
    EXPECT_EQ(m_s.RxFrame[3], 2);
    // Byte 2 counts the data bytes, and five more frame them: 35 + 5 = 40, so the closing byte is
    // at index 39.
    const std::size_t length = std::size_t(m_s.RxFrame[2]) + 5;
    EXPECT_EQ(m_s.RxFrame[length - 1], Etx);
}

INSTANTIATE_TEST_SUITE_P(Links, E2eCoreTest, ::testing::Values(Link::Tcp, Link::Pty),
                         [](const auto& info) { return std::string(LinkName(info.param)); });

// One receive of the LAN link feeds the dispatcher at most 255 bytes: an
// answer that ends past the 255th byte of the receive is not seen.
struct LanWindowCase {
    const char* name;
    std::size_t answerAt; // offset of the 7-byte answer in a 300-byte receive
    bool accepted;
};

void PrintTo(const LanWindowCase& c, std::ostream* os) {
    *os << c.name;
}

class E2eLanWindowTest : public ::testing::TestWithParam<LanWindowCase> {};

TEST_P(E2eLanWindowTest, OnlyTheFirst255BytesOfAReceiveCount) {
    const LanWindowCase& c = GetParam();
    test::LoopbackServer server;
    ASSERT_NE(server.Port(), 0);
    PollLoop loop;
    PollTimerHost timers(loop);
    SessionState s;
    UiRecorder ui;
    LanLink lan(s, loop);
    LanLinkPort lanPort(lan);
    // Never opened; it is here because the engine takes a port for both kinds of link.
    CSerialLink serial;
    SerialLinkPort serialPort(serial);
    ProtocolEngine engine(s, timers, serialPort, lanPort, ui);
    std::size_t received = 0;
    // This counts the full receive before the engine picks its part, so reaching 300 says that the
    // bytes arrived, not that an answer was accepted.
    lan.SetReceiveHandler([&](const uint8_t* area, std::size_t count) {
        received += count;
        engine.OnLanData(area, count);
    });
    s.IPaddress = "127.0.0.1";
    s.LanPort = server.Port();
    s.LanMode = 1;
    lan.OpenMain();
    s.Connected = 1;
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);
    // The server can accept before the client side has noticed that it is connected, so this waits
    // until the link is listening for data.
    ASSERT_TRUE(loop.RunUntil(
        [&] { return loop.IsWatched(lan.MainSocket()->Fd(), FdEvent::Readable); }, 3000));

    // The filler differs from the 0x02 that opens a frame, so it cannot pass for the start of an
    // answer.
    std::vector<uint8_t> bytes(300, 0x55);
    const uint8_t data[] = {0x01, 0x01};
    ASSERT_EQ(BuildAnswerFrame(0x42, data, 2, bytes.data() + c.answerAt), 7u);
    // All 300 bytes go out in one send so that they arrive as one receive; if they were split, the
    // 255-byte limit would fall elsewhere in the data.
    ASSERT_TRUE(test::LoopbackServer::SendAll(peer, bytes));
    ASSERT_TRUE(loop.RunUntil([&] { return received == 300; }, 3000));
    // The count and the engine call share one handler, so by now the engine has seen the data and
    // a 0 is final.
    EXPECT_EQ(s.AnswerReceived, c.accepted ? 1 : 0);
}

// The answer is 7 bytes long: from offset 248 it ends with byte 255 and just fits, from 249 its
// last byte is the 256th and is cut off. At 280 none of it lies within the limit.
INSTANTIATE_TEST_SUITE_P(Cases, E2eLanWindowTest,
                         ::testing::Values(LanWindowCase{"AtTheStart", 0, true},
                                           LanWindowCase{"EndsAtByte255", 248, true},
                                           LanWindowCase{"EndsAtByte256", 249, false},
                                           LanWindowCase{"PastTheWindow", 280, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace novu
