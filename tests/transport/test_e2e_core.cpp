// The protocol core wired to the real transports as the console wires them,
// against the wall simulator running as a child process: over loopback TCP
// and over a pseudo-terminal, in real time on a PollLoop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/FrameCodec.h"
#include "core/ProtocolEngine.h"
#include "core/SessionState.h"
#include "platform/posix/PollLoop.h"
#include "platform/posix/PollTimerHost.h"
#include "test_lan_helpers.h"
#include "test_serial_helpers.h"
#include "tests/TiedChild.h"
#include "transport/CSerialLink.h"
#include "transport/LanLink.h"

namespace novu {
namespace {

using Clock = PollLoop::Clock;

// Drives the protocol engine through a LAN or serial link and checks the session state, the frames
// sent and the lines the simulator prints. Frames go from the engine through a recording port to
// the link; answers come back through the receive handler for LAN and through a call posted to the
// loop for serial. Timers and LAN input are handled as the PollLoop runs, so the tests wait with
// RunUntil instead of sleeping. The LAN window test uses a plain loopback server in place of the
// simulator, to control the exact bytes that arrive.
class UiRecorder : public NullConsoleUi {
  public:
    void ShowMessageBox(const std::string& text) override { boxes.push_back(text); }
    void ShowMessage(int index) override { messages.push_back(index); }

    // TearDown expects this to be empty, so a message box during a test fails it.
    std::vector<std::string> boxes;
    std::vector<int> messages;
};

// Notes when each frame left for the wall.
class RecordingPort : public ILink {
  public:
    // The wrapped link is not owned and must outlive this object.
    explicit RecordingPort(ILink& inner) : m_inner(inner) {}
    std::size_t Write(const uint8_t* data, std::size_t len) override {
        // The bytes are copied because the buffer belongs to the caller, and the time is taken
        // before the write so that a slow write does not shift it.
        sent.push_back({Clock::now(), std::vector<uint8_t>(data, data + len)});
        return m_inner.Write(data, len);
    }
    struct Sent {
        Clock::time_point at;
        std::vector<uint8_t> bytes;
    };
    std::vector<Sent> sent;

  private:
    ILink& m_inner;
};

// novu-wallsim as a child; its printed lines are collected through the loop.
class WallSim {
  public:
    explicit WallSim(PollLoop& loop) : m_loop(loop) {}
    ~WallSim() { Stop(); }

    // Returns true once the simulator has printed its first line, which holds the port or device
    // path that Connect needs. The arguments are taken by value because the program's path is put
    // in front of them.
    bool Start(std::vector<std::string> args) {
#ifdef NOVU_WALLSIM_PATH
        int out[2];
        // Close-on-exec keeps the pipe's own descriptors out of the child, which is handed the
        // write end separately.
        if (pipe2(out, O_CLOEXEC) != 0) {
            return false;
        }
        args.insert(args.begin(), NOVU_WALLSIM_PATH);
        // Tied to this process: a killed test leaves no simulator running.
        m_pid = test::StartTiedChild(args, test::ChildStdio{-1, out[1], -1});
        const int rc = m_pid > 0 ? 0 : -1;
        // The parent has to give up its copy of the write end, or the pipe would never report end
        // of file after the simulator exits.
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            m_pid = -1;
            return false;
        }
        m_out = out[0];
        // With a non-blocking read, a wake-up without data returns EAGAIN instead of stalling the
        // whole loop.
        fcntl(m_out, F_SETFL, O_NONBLOCK);
        m_loop.Watch(m_out, FdEvent::Readable, [this] { ReadLines(); });
        return m_loop.RunUntil([this] { return !m_lines.empty(); }, 5000);
#else
        (void)args;
        return false;
#endif
    }

    // The descriptor is unwatched before it is closed, because its number may be reused at once.
    // waitpid blocks until the child has gone and leaves no zombie. The -1 marks make a second
    // call harmless, as happens when the destructor follows TearDown.
    void Stop() {
        if (m_out >= 0) {
            m_loop.Unwatch(m_out, FdEvent::Readable);
            close(m_out);
            m_out = -1;
        }
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    std::string FirstLine() const {
        return m_lines.empty() ? std::string{} : m_lines[0];
    }
    bool Printed(const std::string& line) const {
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }
    const std::vector<std::string>& Lines() const {
        return m_lines;
    }

  private:
    void ReadLines() {
        char buf[4096];
        const ssize_t n = read(m_out, buf, sizeof buf);
        if (n <= 0) {
            // At end of file the pipe stays readable, so a watch left in place would fire again
            // and again. The descriptor itself stays open until Stop.
            if (n == 0 || errno != EAGAIN) {
                m_loop.Unwatch(m_out, FdEvent::Readable); // the simulator ended
            }
            return;
        }
        m_partial.append(buf, std::size_t(n));
        // Reads do not follow line ends. "unit 1: po" followed by "wer on\nunit" yields the line
        // "unit 1: power on" and leaves "unit" waiting for the next read.
        for (auto nl = m_partial.find('\n'); nl != std::string::npos; nl = m_partial.find('\n')) {
            m_lines.push_back(m_partial.substr(0, nl));
            m_partial.erase(0, nl + 1);
        }
    }

    PollLoop& m_loop;
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_partial;
    std::vector<std::string> m_lines;
};

enum class Link { Tcp, Pty };

void PrintTo(Link link, std::ostream* os) {
    *os << (link == Link::Tcp ? "Tcp" : "Pty");
}

// Each test starts with a connected 2x2 wall over the link given as its parameter.
class E2eCoreTest : public ::testing::TestWithParam<Link> {
  protected:
    void SetUp() override {
#ifndef NOVU_WALLSIM_PATH
        // Skipping here keeps the test body from running, but TearDown still runs, then on links
        // that were never opened.
        GTEST_SKIP() << "novu-wallsim is not built";
#endif
        m_timers.SetHandler([this](int id) { m_engine.OnEngineTimer(id); });
        m_lan.SetReceiveHandler(
            [this](const uint8_t* area, std::size_t count) { m_engine.OnLanData(area, count); });
        // The console forwards the watch thread's notification to the UI
        // thread as a queued call; the loop's Post is that queue here.
        m_serial.SetNotify(
            [this] { m_loop.Post([this] { m_engine.OnSerialData(m_serial.Ring()); }); });
        // These must agree with the size given to the simulator below: 2 by 2 makes units 1 to 4.
        m_s.Xnum = 2;
        m_s.Ynum = 2;
        m_s.CurrentPDPID = 1;
        ASSERT_TRUE(Connect(GetParam(), "2x2"));
    }

    void TearDown() override {
        // Both links are closed before the simulator stops, so its going cannot show up as a lost
        // connection in the middle of a test.
        m_serial.Close();
        m_lan.Release();
        m_sim.Stop();
        // The streamed text is evaluated only when the check fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(m_ui.boxes.empty()) << m_ui.boxes.front();
    }

    bool Connect(Link link, const std::string& size) {
        if (link == Link::Tcp) {
            if (!m_sim.Start({"--tcp", "0", "--size", size})) {
                return false;
            }
            const std::string prefix = "tcp 127.0.0.1:";
            const std::string first = m_sim.FirstLine();
            if (first.compare(0, prefix.size(), prefix) != 0) {
                return false;
            }
            m_s.IPaddress = "127.0.0.1";
            m_s.LanPort = uint16_t(std::stoi(first.substr(prefix.size())));
            m_s.ComPort = 0;
            m_s.LanMode = 1;
            m_lan.OpenMain();
            m_s.Connected = 1;
            // OpenMain returning does not prove that the connection stands; the simulator's own
            // line does.
            return m_loop.RunUntil([this] { return m_sim.Printed("tcp client connected"); }, 5000);
        }
        if (!m_sim.Start({"--pty", "--size", size})) {
            return false;
        }
        const std::string first = m_sim.FirstLine();
        if (first.compare(0, 4, "pty ") != 0) {
            return false;
        }
        // The pseudo-terminal's path differs from run to run. Mapping it to COM3 lets the link
        // open it by name through the store it was built with.
        m_store.SetText("Ports", "COM3", first.substr(4));
        if (!m_serial.Open("COM3", 115200, 8, 0, 0)) {
            return false;
        }
        m_s.ComPort = 3;
        m_s.LanMode = 0;
        m_s.Connected = 1;
        return true;
    }

    // The code is compared as well, so an answer to some other command does not end the wait.
    bool AnsweredWith(uint8_t code, int maxMs = 5000) {
        return m_loop.RunUntil([&] { return m_s.AnswerReceived == 1 && m_s.RxFrame[1] == code; },
                               maxMs);
    }

    // The order of these members matters: each is built from ones above it and destroyed before
    // them. The loop therefore outlives all that hold a reference to it, and each link outlives
    // the port and the recorder wrapped around it.
    PollLoop m_loop;
    PollTimerHost m_timers{m_loop};
    SessionState m_s;
    UiRecorder m_ui;
    test::MemoryStore m_store;
    CSerialLink m_serial{&m_store};
    LanLink m_lan{m_s, m_loop};
    SerialLinkPort m_serialLink{m_serial};
    LanLinkPort m_lanLink{m_lan};
    RecordingPort m_serialPort{m_serialLink};
    RecordingPort m_lanPort{m_lanLink};
    ProtocolEngine m_engine{m_s, m_timers, m_serialPort, m_lanPort, m_ui};
    WallSim m_sim{m_loop};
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

// Measurements, run by hand:
//   novu_transport_tests --gtest_also_run_disabled_tests --gtest_filter='*Measure*'
TEST_P(E2eCoreTest, DISABLED_MeasureRoundTrip) {
    const uint8_t info[] = {0x02, 0x42, 0x02, 0x01, 0x01, 0x03};
    std::vector<double> ms;
    for (int i = 0; i < 50; ++i) {
        const auto start = Clock::now();
        // The frame is sent directly rather than through ProtocolFunc, so the time covers a single
        // frame and its answer.
        m_engine.SendFrame(info, sizeof info);
        ASSERT_TRUE(m_loop.RunUntil([&] { return m_s.AnswerReceived == 1; }, 5000));
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // Sorting puts the minimum first and the maximum last; with 50 values the median printed is
    // the one at index 25.
    std::sort(ms.begin(), ms.end());
    std::printf("round trip SendFrame -> AnswerReceived over %s: min %.2f ms, median %.2f ms, "
                "max %.2f ms (%zu runs)\n",
                GetParam() == Link::Tcp ? "tcp" : "pty", ms.front(), ms[ms.size() / 2], ms.back(),
                ms.size());
}

INSTANTIATE_TEST_SUITE_P(Links, E2eCoreTest, ::testing::Values(Link::Tcp, Link::Pty),
                         [](const auto& info) {
                             return std::string(info.param == Link::Tcp ? "Tcp" : "Pty");
                         });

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
