// The real novu-wallsim executable over loopback TCP and over a pty. The
// waits below are failure guards, not speed checks.
#include "protocol/FrameCodec.h"
#include "tests/TiedChild.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Drives the simulator as a separate process: WallSim launches it and captures its stdout, and the
// first line printed there tells the test which TCP port or pty to open. The test then writes raw
// command frames with SendAll, and ReadAnswer collects bytes until FindAnswerFrame reports a
// frame. That line has to be read before connecting, because the address is not known earlier. The
// last tests look at the process itself: its exit on SIGTERM and its end when its parent is
// killed. GuardMs bounds a single poll, so the wait starts afresh with each piece of input.
constexpr int GuardMs = 5000;

// Runs the simulator with its stdout on a pipe; SIGTERM on destruction.
class WallSim {
  public:
    // Failure is not reported here: when the pipe cannot be made or NOVU_WALLSIM_PATH is
    // undefined, m_pid stays -1 and Started() returns false, so tests check that first.
    explicit WallSim(std::vector<std::string> args) {
#ifdef NOVU_WALLSIM_PATH
        int out[2];
        // Close-on-exec keeps these two descriptors from leaking into programs started later; the
        // write end is handed to the child explicitly through ChildStdio.
        if (pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        args.insert(args.begin(), NOVU_WALLSIM_PATH);
        // Tied to this process: a killed test leaves no simulator running.
        m_pid = novu::test::StartTiedChild(args, novu::test::ChildStdio{-1, out[1], -1});
        // The parent drops its copy of the write end. While it stayed open, ReadLine would see no
        // end of file after the simulator exits and would sit out the full guard.
        close(out[1]);
        m_out = out[0];
#else
        (void)args;
#endif
    }

    ~WallSim() {
        // The check matters because kill with -1 signals every process the user may signal. It
        // also skips a simulator that Stop() has already reaped.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) {
            close(m_out);
        }
    }

    bool Started() const {
        return m_pid > 0;
    }
    pid_t Pid() const {
        return m_pid;
    }

    // One line of the simulator's output, "" when none came in time.
    std::string ReadLine() {
        // Reads one byte at a time so that nothing behind the newline is taken from the pipe; a
        // second call would continue with the next line. A partial line is dropped when the output
        // ends or stalls.
        std::string line;
        char c = 0;
        while (true) {
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, GuardMs) <= 0 || read(m_out, &c, 1) != 1) {
                return "";
            }
            if (c == '\n') {
                return line;
            }
            line += c;
        }
    }

    // Stops the simulator as an operator would and returns its wait status.
    int Stop() {
        // Needs a started simulator, since m_pid goes to kill unchecked. Setting m_pid to -1
        // afterwards keeps the destructor from signalling a process number that the system may
        // have reused.
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }

  private:
    pid_t m_pid = -1;
    int m_out = -1;
};

// Returns a connected socket that the caller must close, or -1 when the connection is refused.
int ConnectLoopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int PortFromLine(const std::string& line) {
    const std::string prefix = "tcp 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) {
        return -1;
    }
    return std::stoi(line.substr(prefix.size()));
}

// Tells three outcomes apart: a frame was found (framePos set), the peer ended the stream (closed
// set, error says how), or the guard ran out (neither).
struct Received {
    std::vector<uint8_t> bytes;
    std::ptrdiff_t framePos = novu::NoFrame;
    int error = 0; // errno of the read that ended the stream, 0 for EOF
    bool closed = false;
};

// Reads until a valid answer frame is complete, the peer closes, or the guard.
Received ReadAnswer(int fd) {
    Received r;
    while (r.framePos == novu::NoFrame) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, GuardMs) <= 0) {
            break;
        }
        uint8_t buffer[512];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            r.closed = true;
            // errno is saved before any other call can overwrite it. An orderly close leaves 0
            // here, a reset leaves ECONNRESET.
            r.error = got < 0 ? errno : 0;
            break;
        }
        r.bytes.insert(r.bytes.end(), buffer, buffer + got);
        // The search covers all bytes so far, not just the new piece, because an answer may arrive
        // split over several reads or behind stray bytes.
        r.framePos = novu::FindAnswerFrame(r.bytes.data(), r.bytes.size());
    }
    return r;
}

// Start byte 0x02, code 0x42, length 2, two data bytes and end byte 0x03. The first data byte is
// the unit number.
const std::vector<uint8_t> InfoUnit1{0x02, 0x42, 0x02, 0x01, 0x01, 0x03};

bool SendAll(int fd, const std::vector<uint8_t>& bytes) {
    // A single write with no retry; a short write counts as failure. The frames here are only six
    // bytes long.
    return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

struct TcpCase {
    const char* name;
    std::vector<std::string> options;
    bool garbageFirst;
};

// googletest finds this overload by its name and prints the case name in messages instead of the
// raw bytes of the struct.
void PrintTo(const TcpCase& c, std::ostream* os) {
    *os << c.name;
}

class WallSimTcpTest : public ::testing::TestWithParam<TcpCase> {};

TEST_P(WallSimTcpTest, InfoCommandIsAcknowledged) {
#ifndef NOVU_WALLSIM_PATH
    // GTEST_SKIP returns from the test body, so nothing below runs without an executable.
    GTEST_SKIP() << "novu-wallsim is not built";
#endif
    // Port 0 lets the system choose a free port, so runs side by side do not collide; the printed
    // line gives the real number.
    std::vector<std::string> args{"--tcp", "0"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    WallSim sim(args);
    ASSERT_TRUE(sim.Started());
    const int port = PortFromLine(sim.ReadLine());
    ASSERT_GT(port, 0);
    const int fd = ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, InfoUnit1));
    const Received r = ReadAnswer(fd);
    close(fd);
    ASSERT_NE(r.framePos, novu::NoFrame);
    // Checks both directions: a plain answer must start at offset 0, and with --garbage there must
    // be at least one byte in front of it.
    EXPECT_EQ(r.framePos > 0, GetParam().garbageFirst);
    const uint8_t* frame = r.bytes.data() + r.framePos;
    // After the start byte come code, length and data. With length 2 the data is frame[3], the
    // unit, and frame[4].
    EXPECT_EQ(frame[1], 0x42);
    EXPECT_EQ(frame[2], 2);
    EXPECT_EQ(frame[3], 1);
    EXPECT_EQ(frame[4], 1);
}

// The last argument turns the case name into the test name's suffix, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(WallSim, WallSimTcpTest,
                         ::testing::Values(TcpCase{"Plain", {}, false},
                                           TcpCase{"GarbageSplitDelay",
                                                   {"--garbage", "--split", "--delay", "30"},
                                                   true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WallSimProcessTest, SilentUnitGetsNoAnswerButOthersDo) {
#ifndef NOVU_WALLSIM_PATH
    GTEST_SKIP() << "novu-wallsim is not built";
#endif
    WallSim sim({"--tcp", "0", "--silent", "1"});
    ASSERT_TRUE(sim.Started());
    const int fd = ConnectLoopback(PortFromLine(sim.ReadLine()));
    ASSERT_GE(fd, 0);
    // Unit 1 stays silent, so the first answer to arrive is unit 2's.
    ASSERT_TRUE(SendAll(fd, InfoUnit1));
    ASSERT_TRUE(SendAll(fd, {0x02, 0x42, 0x02, 0x02, 0x01, 0x03}));
    const Received r = ReadAnswer(fd);
    close(fd);
    ASSERT_NE(r.framePos, novu::NoFrame);
    // Offset 3 of an answer is its first data byte, the unit number. A 1 here would mean that the
    // silent unit had spoken.
    EXPECT_EQ(r.bytes[static_cast<std::size_t>(r.framePos) + 3], 2);
}

TEST(WallSimProcessTest, AbortAfterResetsConnectionAndAcceptsNext) {
#ifndef NOVU_WALLSIM_PATH
    GTEST_SKIP() << "novu-wallsim is not built";
#endif
    WallSim sim({"--tcp", "0", "--abort-after", "1"});
    ASSERT_TRUE(sim.Started());
    const int port = PortFromLine(sim.ReadLine());
    const int fd = ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, InfoUnit1));
    // The answer may or may not be read before the reset; the reset must come.
    Received r = ReadAnswer(fd);
    // ReadAnswer stops at a complete frame without waiting for the close. If that happened, a
    // second call reads on until the connection ends.
    if (!r.closed) {
        r = ReadAnswer(fd);
    }
    close(fd);
    EXPECT_TRUE(r.closed);
    // An orderly close would show as error 0, so this insists on a real reset.
    EXPECT_EQ(r.error, ECONNRESET);

    // The same port must still accept: the reset ends one connection, not the simulator.
    const int next = ConnectLoopback(port);
    ASSERT_GE(next, 0);
    ASSERT_TRUE(SendAll(next, InfoUnit1));
    EXPECT_NE(ReadAnswer(next).framePos, novu::NoFrame);
    close(next);
}

TEST(WallSimProcessTest, StatusOverPty) {
#ifndef NOVU_WALLSIM_PATH
    GTEST_SKIP() << "novu-wallsim is not built";
#endif
    WallSim sim({"--pty", "--size", "2x2"});
    ASSERT_TRUE(sim.Started());
    const std::string line = sim.ReadLine();
    ASSERT_EQ(line.rfind("pty /dev/", 0), 0u) << line;
    // substr(4) drops "pty " and keeps the device path. O_NOCTTY stops the pty from becoming the
    // test's controlling terminal.
    const int fd = open(line.substr(4).c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    // Without raw mode the terminal layer would hold input back until a newline, echo it, and take
    // a frame's closing 0x03 for the interrupt key.
    cfmakeraw(&tio);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &tio), 0);
    ASSERT_TRUE(SendAll(fd, {0x02, 0x87, 0x02, 0x04, 0x01, 0x03}));
    const Received r = ReadAnswer(fd);
    close(fd);
    ASSERT_NE(r.framePos, novu::NoFrame);
    const uint8_t* frame = r.bytes.data() + r.framePos;
    EXPECT_EQ(frame[1], 0x87);
    // An answer is five bytes longer than its data: 35 + 5 = 40, so the end byte sits at index 39.
    // Unit 4 is the last one of a 2x2 wall.
    EXPECT_EQ(frame[2], 35);
    EXPECT_EQ(frame[3], 4);
    EXPECT_EQ(frame[39], 0x03);
}

TEST(WallSimProcessTest, ExitsCleanlyOnSigterm) {
#ifndef NOVU_WALLSIM_PATH
    GTEST_SKIP() << "novu-wallsim is not built";
#endif
    WallSim sim({"--tcp", "0"});
    ASSERT_TRUE(sim.Started());
    // Reading the port line first makes sure that the simulator is up before it gets the signal.
    ASSERT_GT(PortFromLine(sim.ReadLine()), 0);
    const int status = sim.Stop();
    // WIFEXITED is false for a process that the signal itself killed, so the simulator has to
    // handle SIGTERM and return 0.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Whether a process is still running: gone, or a zombie nobody has reaped yet,
// counts as ended.
bool Running(pid_t pid) {
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (stat == nullptr) {
        return false;
    }
    char state = '?';
    // Skips the process number and the name in parentheses and takes the state letter: "812 (sim)
    // S" gives 'S'. An unreadable line counts as ended.
    const int got = std::fscanf(stat, "%*d (%*[^)]) %c", &state);
    std::fclose(stat);
    return got == 1 && state != 'Z' && state != 'X';
}

// A test process that is killed (a time-out, a sanitizer's die_after_fork)
// takes the simulator it started with it.
TEST(WallSimProcessTest, DiesWithTheTestProcessThatStartedIt) {
    // This pipe carries the simulator's process number from the forked child back to the test.
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    const pid_t testProcess = fork();
    ASSERT_GE(testProcess, 0);
    if (testProcess == 0) {
        WallSim sim({"--tcp", "0"});
        const pid_t pid = sim.Pid();
        // The number is reported only after the port line came, so the test knows that the
        // simulator was really running. _exit skips destructors and googletest's own shutdown in
        // the forked copy.
        if (PortFromLine(sim.ReadLine()) <= 0 ||
            write(report[1], &pid, sizeof pid) != ssize_t(sizeof pid)) {
            _exit(1);
        }
        pause(); // until killed
        _exit(0);
    }
    // With the write end closed here, a child that exits early gives the read below an end of file
    // instead of blocking it for good.
    close(report[1]);
    pid_t sim = 0;
    const ssize_t got = read(report[0], &sim, sizeof sim);
    close(report[0]);
    // SIGKILL cannot be caught, so ~WallSim never runs in the child and only the tie can end the
    // simulator. The child is killed and reaped before got is checked, so a failed start leaves no
    // paused process behind.
    ASSERT_EQ(kill(testProcess, SIGKILL), 0);
    ASSERT_EQ(waitpid(testProcess, nullptr, 0), testProcess);
    ASSERT_EQ(got, ssize_t(sizeof sim)) << "the simulator did not start";

    // The kernel sends the signal as the parent goes; the guard only keeps
    // a broken test from hanging.
    for (int i = 0; i < GuardMs / 10 && Running(sim); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Asked once more because the loop also ends when the guard runs out. A survivor is killed
    // before the failure is reported.
    const bool survived = Running(sim);
    if (survived) {
        kill(sim, SIGKILL);
    }
    EXPECT_FALSE(survived) << "the simulator outlived the test process that started it";
}

} // namespace
