// novu-wallsim: plays a wall of QUVA units and one DVI converter on a loopback
// TCP port and/or a pseudo-terminal, so that the console runs without
// hardware. One thread, one poll() loop.
#include "tools/wallsim/CommandFrameParser.h"
#include "tools/wallsim/WallModel.h"

#include "NovuBuildInfo.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using novu::wallsim::Frame;

constexpr int DefaultPort = 9761;
// Long enough for the console to finish a frame it writes in one go, short
// enough that a stray start byte does not hold up the next command for long.
constexpr auto ResyncAfter = std::chrono::milliseconds(200);
// Added to the due time of an answer's first half to give that of its second half.
constexpr auto SplitPause = std::chrono::milliseconds(50);
// No STX among the first bytes and a stray STX with a command byte below
// 0x40, so the console has to resynchronise on the real answer.
constexpr uint8_t GarbageBytes[] = {0x55, 0x66, 0x02, 0x17};

// What the command line selects. ParseOptions fills it and the Simulator keeps a reference to it,
// so it has to outlive the Simulator; only the wall part is passed on to the model.
struct Options {
    bool useTcp = false;
    int tcpPort = DefaultPort;
    bool usePty = false;
    novu::wallsim::WallOptions wall;
    int delayMs = 0;
    bool garbage = false;
    bool split = false;
    long abortAfter = 0; // 0: never
};

// Goes to stdout when the user asked for help and to stderr after a bad argument, so the caller
// picks the stream.
void PrintUsage(std::FILE* out) {
    std::fputs(
        "usage: novu-wallsim [options]\n"
        "Plays a wall of QUVA LCD units and one DVI converter for the NOVU console.\n"
        "\n"
        "  --tcp PORT            listen on 127.0.0.1:PORT (0 picks a free port); the first\n"
        "                        line printed is \"tcp 127.0.0.1:PORT\"\n"
        "  --pty                 open a pseudo-terminal; prints \"pty /dev/pts/N\"\n"
        "                        (without --tcp and --pty: TCP on port 9761)\n"
        "  --size XxY            wall of X columns by Y rows (default 4x3, at most 100 units)\n"
        "  --converter-id N      converter ID 1..9 (default 1)\n"
        "  --silent LIST         comma-separated unit IDs that are offline: they neither\n"
        "                        apply nor answer anything\n"
        "  --delay MS            wait MS milliseconds before each answer\n"
        "  --garbage             send a few garbage bytes before each answer\n"
        "  --split               write each answer in two parts with a short pause\n"
        "  --abort-after N       reset the TCP connection (RST) once N frames are answered\n"
        "  --startup-answer 0|1  DATA[1] of the answer to the start-up query (default 1)\n"
        "  --design FILE         start each unit on the input, size and position a console\n"
        "                        configuration file (NOVU.ini) saved for it\n"
        "  --version             show the version\n"
        "  --help                show this text\n",
        out);
}

// Accepts text only if strtol consumes it to the end and the value lies in low..high, both
// included. A null pointer counts as a missing argument, so callers can pass the next argv entry
// unchecked.
std::optional<long> ParseNumber(const char* text, long low, long high) {
    // Empty text has to be caught here: strtol would return 0 with end already at the terminator,
    // and the checks below would take that for a valid 0.
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a leftover value would
    // look like a failure.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Splits at the first 'x': "4x3" gives 4 columns and 3 rows, while "4x3x2" fails because "3x2" is
// not a number. The wall is changed only once both sides are valid. The product is not checked
// here, so 15x15 passes with 225 units.
bool ParseSize(const char* text, novu::wallsim::WallOptions& wall) {
    const char* x = std::strchr(text, 'x');
    if (x == nullptr) {
        return false;
    }
    const std::string columns(text, x);
    const auto xnum = ParseNumber(columns.c_str(), 1, novu::wallsim::MaxWallSide);
    const auto ynum = ParseNumber(x + 1, 1, novu::wallsim::MaxWallSide);
    if (!xnum || !ynum) {
        return false;
    }
    wall.Xnum = static_cast<int>(*xnum);
    wall.Ynum = static_cast<int>(*ynum);
    return true;
}

// Adds to the set instead of replacing it, so several --silent options accumulate and duplicates
// collapse. On a bad item, the IDs before it have already been inserted.
bool ParseSilent(const char* text, std::set<int>& ids) {
    std::string list(text);
    std::size_t start = 0;
    // The comparison includes the end of the text so that an empty last item is seen: for "3," the
    // second round starts at 2, the length, finds an empty item and fails.
    while (start <= list.size()) {
        const std::size_t comma = list.find(',', start);
        const std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto id = ParseNumber(item.c_str(), 1, 255);
        if (!id) {
            return false;
        }
        ids.insert(static_cast<int>(*id));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return true;
}

// The console's configuration is small; anything much larger is no such file.
constexpr off_t MaxDesignFileBytes = 1 << 20;

// Empty when the presets of the design file were taken, else why not.
std::string ReadDesignFile(const char* path, novu::wallsim::WallOptions& wall) {
    struct stat info {};
    if (stat(path, &info) != 0) {
        return std::string(path) + ": " + std::strerror(errno);
    }
    // Checked before opening: a fifo would block the simulator's start.
    if (!S_ISREG(info.st_mode)) {
        return std::string(path) + ": not a regular file";
    }
    // The whole file is read into one string below, so the size is limited first; exactly 1 MiB
    // still passes.
    if (info.st_size > MaxDesignFileBytes) {
        return std::string(path) + ": larger than a console configuration can be";
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::string(path) + ": cannot be read";
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    novu::wallsim::DesignPresets presets = novu::wallsim::ReadDesignPresets(text);
    if (!presets.Error.empty()) {
        return std::string(path) + ": " + presets.Error;
    }
    // Replaces the whole map, so with several --design options the last one counts.
    wall.Presets = std::move(presets.Units);
    return {};
}

// Returns 0 to run, otherwise the exit code.
int ParseOptions(int argc, char** argv, Options& opt) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Null when the option is the last argument. ParseNumber copes with that, but ParseSize
        // and ParseSilent do not, so their branches test for it first.
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        auto fail = [&](const char* what) {
            std::fprintf(stderr, "novu-wallsim: %s\n", what);
            PrintUsage(stderr);
            return 2;
        };
        if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            return -1;
        }
        if (arg == "--version") {
            std::printf("novu-wallsim %s\n", novu::ProgramVersion);
            return -1;
        }
        if (arg == "--pty") {
            opt.usePty = true;
        } else if (arg == "--garbage") {
            opt.garbage = true;
        } else if (arg == "--split") {
            opt.split = true;
        } else if (arg == "--tcp") {
            const auto port = ParseNumber(next, 0, 65535);
            if (!port) {
                return fail("--tcp needs a port 0..65535");
            }
            opt.useTcp = true;
            opt.tcpPort = static_cast<int>(*port);
            // Steps over the value, which would otherwise be read as an option in the next round.
            ++i;
        } else if (arg == "--size") {
            if (next == nullptr || !ParseSize(next, opt.wall)) {
                return fail("--size needs XxY, each 1..15");
            }
            ++i;
        } else if (arg == "--converter-id") {
            const auto id = ParseNumber(next, 1, 9);
            if (!id) {
                return fail("--converter-id needs 1..9");
            }
            opt.wall.ConverterId = static_cast<int>(*id);
            ++i;
        } else if (arg == "--silent") {
            if (next == nullptr || !ParseSilent(next, opt.wall.SilentIds)) {
                return fail("--silent needs a comma-separated list of unit IDs");
            }
            ++i;
        } else if (arg == "--delay") {
            const auto ms = ParseNumber(next, 0, 600000);
            if (!ms) {
                return fail("--delay needs milliseconds");
            }
            opt.delayMs = static_cast<int>(*ms);
            ++i;
        } else if (arg == "--abort-after") {
            const auto n = ParseNumber(next, 1, 1000000000);
            if (!n) {
                return fail("--abort-after needs a frame count of at least 1");
            }
            opt.abortAfter = *n;
            ++i;
        } else if (arg == "--design") {
            if (next == nullptr) {
                return fail("--design needs a file");
            }
            const std::string problem = ReadDesignFile(next, opt.wall);
            if (!problem.empty()) {
                std::fprintf(stderr, "novu-wallsim: --design %s\n", problem.c_str());
                return 2;
            }
            ++i;
        } else if (arg == "--startup-answer") {
            const auto s = ParseNumber(next, 0, 1);
            if (!s) {
                return fail("--startup-answer needs 0 or 1");
            }
            opt.wall.StartupAnswer = static_cast<uint8_t>(*s);
            ++i;
        } else {
            return fail(("unknown option " + arg).c_str());
        }
    }
    // Decided after the loop, because --pty on its own must not open a TCP port as well.
    if (!opt.useTcp && !opt.usePty) {
        opt.useTcp = true;
    }
    // Checked once all arguments are in, since size, converter ID and silent IDs can come in any
    // order.
    const std::string problem = novu::wallsim::CheckWallOptions(opt.wall);
    if (!problem.empty()) {
        std::fprintf(stderr, "novu-wallsim: %s\n", problem.c_str());
        return 2;
    }
    return 0;
}

// Flushed after each line because stdout is fully buffered when it is a pipe, and a program
// waiting there for the port or pty name would not see it.
void PrintLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Turns a signal into input for poll(): OnSignal writes to [1] and Run watches [0]. It is global
// because a signal handler gets no context argument.
int g_signalPipe[2] = {-1, -1};

// Uses only write(), which is allowed in a signal handler, and restores errno because the
// interrupted code may be about to test it. The pipe is non-blocking, so a full one cannot hang
// the handler, and the lost byte does not matter as one is enough to stop.
void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

// Reads the flags first so that the others already set on the descriptor survive.
bool SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Bytes to send no earlier than the due time. With --split one answer becomes two of these.
struct Chunk {
    Clock::time_point due;
    std::vector<uint8_t> bytes;
};

// One open byte channel to the console: the TCP client or the pty master.
struct Link {
    // Invariants: fd is -1 while the link is closed, due times in out never decrease from front to
    // back, and outOffset counts the bytes of the front chunk that have already been sent.
    const char* name = "";
    int fd = -1;
    bool isTcp = false;
    novu::wallsim::CommandFrameParser parser;
    std::deque<Chunk> out;
    std::size_t outOffset = 0;
    // Set just before received bytes go into the parser and consulted only while the parser holds
    // pending bytes, so Reset need not touch it.
    Clock::time_point lastRx{};
    long frames = 0;
    bool abortWhenFlushed = false;

    // Starts a new connection, or marks the link closed with -1. It does not close the old
    // descriptor; that is up to the caller. Partial input, unsent answers and the frame count must
    // not leak into the next connection.
    void Reset(int newFd) {
        fd = newFd;
        parser.Clear();
        out.clear();
        outOffset = 0;
        frames = 0;
        abortWhenFlushed = false;
    }
};

// Call Open once, then Run, which returns when a signal arrives or poll() fails. Bytes go from
// Service through the link's parser to Apply, which asks the model for answers; Queue gives these
// a due time and Flush writes them. Both links share one model, and it is not reset when a TCP
// client leaves, so a console that reconnects finds the wall as it was.
class Simulator {
  public:
    explicit Simulator(const Options& opt) : m_opt(opt), m_model(opt.wall) {
        m_client.name = "tcp";
        m_client.isTcp = true;
        m_pty.name = "pty";
    }

    // Also runs after a failed Open, when some descriptors are still -1 and are skipped.
    ~Simulator() {
        CloseClient(false);
        for (int fd : {m_listenFd, m_pty.fd, m_ptySlaveFd}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    bool Open() {
        if (m_opt.useTcp && !OpenTcp()) {
            return false;
        }
        if (m_opt.usePty && !OpenPty()) {
            return false;
        }
        return true;
    }

    int Run() {
        while (true) {
            std::vector<pollfd> fds;
            fds.push_back({g_signalPipe[0], POLLIN, 0});
            const Clock::time_point now = Clock::now();
            // The listening socket is watched only while no client is connected, so there is one
            // TCP client at a time and others wait in the kernel's backlog.
            if (m_listenFd >= 0 && m_client.fd < 0) {
                fds.push_back({m_listenFd, POLLIN, 0});
            }
            for (Link* link : {&m_client, &m_pty}) {
                if (link->fd >= 0) {
                    short events = POLLIN;
                    // POLLOUT is requested only for a chunk that is due. An idle socket is nearly
                    // always writable, so asking earlier would make poll() return at once, over
                    // and over, for the whole --delay.
                    if (!link->out.empty() && link->out.front().due <= now) {
                        events |= POLLOUT;
                    }
                    fds.push_back({link->fd, events, 0});
                }
            }
            // TimeoutMs gets the same now as the POLLOUT test above, so each front chunk is either
            // already due and watched for room or still ahead and covered by the timeout. Two
            // clock readings could let one slip between the two.
            if (poll(fds.data(), fds.size(), TimeoutMs(now)) < 0) {
                // Usually our own signal handler ran; its byte is in the pipe, so the next round
                // sees it and stops.
                if (errno == EINTR) {
                    continue;
                }
                std::perror("novu-wallsim: poll");
                return 1;
            }
            for (const pollfd& p : fds) {
                if (p.revents == 0) {
                    continue;
                }
                // The signal pipe is first in the list, so a stop comes before other events of the
                // round. Answers still queued are dropped.
                if (p.fd == g_signalPipe[0]) {
                    PrintLine("stopped");
                    return 0;
                }
                // Compared with the current descriptors, not with those at the time of the poll:
                // after Service closes the client its fd is -1, which matches no entry.
                if (p.fd == m_listenFd) {
                    Accept();
                } else if (p.fd == m_client.fd) {
                    Service(m_client, p.revents);
                } else if (p.fd == m_pty.fd) {
                    Service(m_pty, p.revents);
                }
            }
            // Runs each round, whatever poll() reported, because timeouts set no revents. Resync
            // comes first so that answers to frames it recovers can leave in the same round, as
            // can answers just queued without a delay.
            for (Link* link : {&m_client, &m_pty}) {
                ResyncIfQuiet(*link);
                Flush(*link);
            }
        }
    }

  private:
    // The descriptor goes into the member at once, so the destructor closes it if a later step
    // fails.
    bool OpenTcp() {
        m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listenFd < 0) {
            std::perror("novu-wallsim: socket");
            return false;
        }
        const int yes = 1;
        // Lets a restarted simulator bind its port while connections of the previous run are still
        // in TIME_WAIT.
        setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(m_opt.tcpPort));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(m_listenFd, 4) != 0) {
            std::perror("novu-wallsim: bind 127.0.0.1");
            return false;
        }
        // With port 0 the kernel picks the port, so the real number is read back for the line
        // below. That line is printed after listen(), so whoever reads it can connect right away.
        socklen_t size = sizeof addr;
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &size);
        // A connection can vanish between poll() and accept; a blocking accept would then stall
        // both links.
        SetNonBlocking(m_listenFd);
        PrintLine("tcp 127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
        return true;
    }

    // m_pty takes the master only at the end, so each failure before that must close it here.
    bool OpenPty() {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            std::perror("novu-wallsim: posix_openpt");
            if (master >= 0) {
                close(master);
            }
            return false;
        }
        const char* slaveName = ptsname(master);
        if (slaveName == nullptr) {
            std::perror("novu-wallsim: ptsname");
            close(master);
            return false;
        }
        // Copied because ptsname returns a pointer to static storage that a later call may
        // overwrite.
        const std::string slave = slaveName;
        termios tio{};
        if (tcgetattr(master, &tio) == 0) {
            // Raw mode stops the terminal layer from echoing, translating line ends or acting on
            // control characters, any of which would corrupt binary frames.
            cfmakeraw(&tio);
            cfsetispeed(&tio, B115200);
            cfsetospeed(&tio, B115200);
            tcsetattr(master, TCSANOW, &tio);
        }
        // Holding the slave open ourselves keeps the master from reporting a
        // hang-up (and poll() from spinning) while no console has it open.
        m_ptySlaveFd = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_ptySlaveFd < 0) {
            std::perror("novu-wallsim: open pty slave");
            close(master);
            return false;
        }
        fcntl(master, F_SETFD, FD_CLOEXEC);
        SetNonBlocking(master);
        m_pty.Reset(master);
        PrintLine("pty " + slave);
        return true;
    }

    // Milliseconds until the earliest thing that no descriptor will announce: a queued chunk
    // falling due or a quiet link needing a resync. The result -1 makes poll() wait without limit.
    int TimeoutMs(Clock::time_point now) const {
        std::optional<Clock::time_point> next;
        auto consider = [&](Clock::time_point t) {
            if (!next || t < *next) {
                next = t;
            }
        };
        for (const Link* link : {&m_client, &m_pty}) {
            if (link->fd < 0) {
                continue;
            }
            // Chunks already due are left out because POLLOUT covers them; counting them would
            // give a timeout of 0 and a busy loop while the peer is not reading.
            if (!link->out.empty() && link->out.front().due > now) {
                consider(link->out.front().due);
            }
            if (link->parser.Pending() > 0) {
                consider(link->lastRx + ResyncAfter);
            }
        }
        if (!next) {
            return -1;
        }
        // Rounded up: with 49.7 ms left, 50 is returned. Rounding down would wake too early and
        // then spin with a timeout of 0 for the rest of the last millisecond. A deadline already
        // past gives 0, since a negative value would mean forever.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
        return wait < 0 ? 0 : static_cast<int>(wait);
    }

    void Accept() {
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        m_client.Reset(fd);
        PrintLine("tcp client connected");
    }

    // Does nothing without a client, so the destructor can call it regardless. The final Reset(-1)
    // is also what makes Run watch the listening socket again.
    void CloseClient(bool reset) {
        if (m_client.fd < 0) {
            return;
        }
        if (reset) {
            // Lingering switched on with a time of 0 makes close() discard unsent data and send
            // RST instead of the normal FIN.
            linger lin{1, 0};
            setsockopt(m_client.fd, SOL_SOCKET, SO_LINGER, &lin, sizeof lin);
        }
        close(m_client.fd);
        m_client.Reset(-1);
    }

    void Service(Link& link, short revents) {
        // Hang-ups and errors are read too: read() first delivers what is still buffered, then
        // returns 0 or the error that closes the link. Input beyond 4096 bytes stays in the kernel
        // and makes the next poll() return at once.
        if (revents & (POLLIN | POLLHUP | POLLERR)) {
            uint8_t buffer[4096];
            const ssize_t got = read(link.fd, buffer, sizeof buffer);
            if (got > 0) {
                link.lastRx = Clock::now();
                Apply(link, link.parser.Push(buffer, static_cast<std::size_t>(got)));
            } else if (link.isTcp && (got == 0 || (errno != EAGAIN && errno != EINTR))) {
                PrintLine("tcp client gone");
                CloseClient(false);
                return;
            }
        }
        if (link.fd >= 0 && (revents & POLLOUT)) {
            Flush(link);
        }
    }

    // A stray start byte can leave the parser waiting for a frame that never completes; after 200
    // ms of silence it has to look again. lastRx stays unchanged, so bytes still pending
    // afterwards get another resync in the next round, without a new wait.
    void ResyncIfQuiet(Link& link) {
        if (link.fd >= 0 && link.parser.Pending() > 0 &&
            Clock::now() - link.lastRx >= ResyncAfter) {
            Apply(link, link.parser.Resync());
        }
    }

    void Apply(Link& link, const std::vector<Frame>& frames) {
        // Fetched even when no frame came out, so pure garbage is reported too, and before the log
        // lines of the frames.
        if (const std::size_t skipped = link.parser.TakeSkipped()) {
            PrintLine(std::string(link.name) + ": skipped " + std::to_string(skipped) +
                      " byte(s) of garbage");
        }
        for (const Frame& frame : frames) {
            if (link.abortWhenFlushed) {
                break; // the connection ends here; later frames are not looked at
            }
            const novu::wallsim::FrameResult result = m_model.Handle(frame);
            PrintLine(result.Line);
            if (!result.Answer.empty()) {
                Queue(link, result.Answer);
            }
            // Frames that earn no answer count as well. With --abort-after 2 and three frames in
            // one read, the second sets the flag and the third never reaches the model.
            ++link.frames;
            if (link.isTcp && m_opt.abortAfter > 0 && link.frames >= m_opt.abortAfter) {
                link.abortWhenFlushed = true;
            }
        }
    }

    // Only schedules; Flush does the writing. Due times must not decrease, because Run, TimeoutMs
    // and Flush look only at the front chunk.
    void Queue(Link& link, const Frame& answer) {
        Clock::time_point due = Clock::now() + std::chrono::milliseconds(m_opt.delayMs);
        // With --delay 100 and --split, an answer queued at 0 ms has parts due at 100 and 150. One
        // queued at 10 ms would be due at 110, between the two, so it is moved to 150 and its
        // second part to 200.
        if (!link.out.empty() && link.out.back().due > due) {
            due = link.out.back().due; // answers never overtake each other
        }
        std::vector<uint8_t> bytes;
        if (m_opt.garbage) {
            bytes.assign(std::begin(GarbageBytes), std::end(GarbageBytes));
        }
        bytes.insert(bytes.end(), answer.begin(), answer.end());
        if (m_opt.split && bytes.size() > 1) {
            // The garbage counts towards the length: a 9-byte answer after 4 garbage bytes makes
            // 13, split into 6 and 7, so the first part ends 2 bytes into the answer.
            const auto half = static_cast<std::ptrdiff_t>(bytes.size() / 2);
            link.out.push_back({due, std::vector<uint8_t>(bytes.begin(), bytes.begin() + half)});
            link.out.push_back(
                {due + SplitPause, std::vector<uint8_t>(bytes.begin() + half, bytes.end())});
        } else {
            link.out.push_back({due, std::move(bytes)});
        }
    }

    // Sends due chunks in order until one lies in the future or the descriptor takes no more. A
    // partial write only advances outOffset, and the next attempt goes on from there.
    void Flush(Link& link) {
        const Clock::time_point now = Clock::now();
        while (link.fd >= 0 && !link.out.empty() && link.out.front().due <= now) {
            const std::vector<uint8_t>& bytes = link.out.front().bytes;
            // MSG_NOSIGNAL turns a vanished client into an error return. write() has no such flag,
            // but main ignores SIGPIPE for the whole process.
            const ssize_t sent = link.isTcp ? send(link.fd, bytes.data() + link.outOffset,
                                                   bytes.size() - link.outOffset, MSG_NOSIGNAL)
                                            : write(link.fd, bytes.data() + link.outOffset,
                                                    bytes.size() - link.outOffset);
            if (sent < 0) {
                if (errno == EAGAIN || errno == EINTR) {
                    return; // poll() tells us when there is room again
                }
                if (link.isTcp) {
                    PrintLine("tcp client gone");
                    CloseClient(false);
                } else {
                    link.out.clear(); // nobody reads the pty; keep serving
                    link.outOffset = 0;
                }
                return;
            }
            link.outOffset += static_cast<std::size_t>(sent);
            if (link.outOffset == bytes.size()) {
                link.out.pop_front();
                link.outOffset = 0;
            }
        }
        // The reset waits until the queue is empty, so delayed and split answers are written
        // first. The count is printed before CloseClient because that sets it back to 0.
        if (link.fd >= 0 && link.isTcp && link.abortWhenFlushed && link.out.empty()) {
            PrintLine("tcp connection aborted after " + std::to_string(link.frames) + " frame(s)");
            CloseClient(true);
        }
    }

    // A reference, not a copy: the Options object in main must live longer than the Simulator.
    const Options& m_opt;
    novu::wallsim::WallModel m_model;
    int m_listenFd = -1;
    int m_ptySlaveFd = -1;
    Link m_client;
    Link m_pty;
};

} // namespace

// Exit status: 0 after a signal, --help or --version, 1 when setting up or polling fails, 2 for
// bad options.
int main(int argc, char** argv) {
    Options opt;
    const int parsed = ParseOptions(argc, argv, opt);
    if (parsed != 0) {
        return parsed < 0 ? 0 : parsed;
    }
    // Created before the handlers are installed, because OnSignal writes to it from the first
    // signal on.
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("novu-wallsim: pipe");
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    int rc = 1;
    {
        // The inner block destroys the Simulator, closing its sockets and pty, before the signal
        // pipe it polls is closed.
        Simulator simulator(opt);
        if (simulator.Open()) {
            rc = simulator.Run();
        }
    }
    close(g_signalPipe[0]);
    close(g_signalPipe[1]);
    return rc;
}
