/*
 * Carries one invocation from its arguments to its exit status. RunProgram hands the arguments to
 * RunCommandLine, which settles what it can refuse before a link is opened and then calls
 * RunOnLink, directly or through RunWalls with one child process per wall. RunOnLink builds the
 * plan, opens a Session and runs a command, the monitor or a script on it. Link, timers, signals
 * and typed input share the session's one poll loop, so waiting means running that loop. Print
 * records the first failed write in g_writeErrno, and that failure overrides the status at the
 * end.
 */
#include "tools/cli/CliProgram.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "NovuBuildInfo.h"
#include "engine/LinkStatus.h"
#include "platform/posix/PollLoop.h"
#include "platform/posix/PollTimerHost.h"
#include "tools/cli/CliCommands.h"
#include "tools/cli/CliPlan.h"
#include "tools/cli/CliReport.h"
#include "tools/cli/CliRunner.h"
#include "tools/cli/CliScript.h"
#include "tools/cli/CliWalls.h"
#include "transport/CSerialLink.h"
#include "transport/ComPorts.h"
#include "wall/Session.h"

namespace novu::cli {

namespace {

// Lets RunPlan wait by running the session's loop, so that link and timers are served meanwhile.
// It holds a reference only: the loop must outlive it.
class PollPump : public IEventPump {
  public:
    explicit PollPump(PollLoop& loop) : m_loop(loop) {}
    bool RunUntil(const std::function<bool()>& done, int maxMs) override {
        return m_loop.RunUntil(done, maxMs);
    }

  private:
    PollLoop& m_loop;
};

// Local time as HH:MM:SS.mmm. Seconds and milliseconds come from the same reading of the clock, so
// they cannot disagree around the turn of a second.
std::string Stamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const int ms =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
            1000);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, ms);
    return text;
}

// The first errno a write to standard output failed with: a script that
// reads our output must not take a lost result for a success.
int g_writeErrno = 0;
// In a run over several walls, text lines start with the wall's name.
std::string g_linePrefix;

// With the prefix "A: ", the text "x\ny\n" goes out as "A: x\nA: y\n". If the last line has no
// newline, find() gives npos and min() falls back to the last character; none is added. Empty text
// skips the loop, so size() - 1 cannot wrap around.
void Print(std::FILE* f, const std::string& given) {
    std::string text = given;
    if (!g_linePrefix.empty()) {
        text.clear();
        for (std::size_t at = 0; at < given.size();) {
            const std::size_t nl = std::min(given.find('\n', at), given.size() - 1);
            text += g_linePrefix + given.substr(at, nl - at + 1);
            at = nl + 1;
        }
    }
    // Flushing on each call brings a write error up here, while errno still belongs to it.
    // Standard error is left out, and only the first failure is kept. EIO stands in for an errno
    // of 0, which would read as no failure.
    if ((std::fputs(text.c_str(), f) < 0 || std::fflush(f) != 0) && f != stderr &&
        g_writeErrno == 0) {
        g_writeErrno = errno != 0 ? errno : EIO;
    }
}

// At file scope because a signal handler is given nothing but the signal's number. There is one
// pipe, so only one SignalWatch may be alive at a time.
int g_signalPipe[2] = {-1, -1};

// Restricted to write(), which POSIX allows in a handler. The interrupted code may be about to
// look at errno, so it is put back. The pipe is non-blocking: if it is full the byte is dropped
// and the handler does not hang.
void OnSignal(int sig) {
    const int saved = errno;
    const char byte = char(sig);
    [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

// SIGINT and SIGTERM while it lives: the handler only writes the signal's
// number into a pipe, and the loop hands it on, so the run stops between
// two ticks of the engine and never in the middle of a frame.
class SignalWatch {
  public:
    SignalWatch(PollLoop& loop, std::function<void(int)> onSignal)
        : m_loop(loop), m_onSignal(std::move(onSignal)) {
        // Without a pipe no handler is installed and m_armed stays false, so the signals keep
        // their earlier effect and the destructor has nothing to undo.
        if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            return;
        }
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
        m_loop.Watch(g_signalPipe[0], FdEvent::Readable, [this] {
            char caught[16];
            // Signals that piled up before the loop came round are read together, and only the
            // first one's number is passed on.
            const ssize_t n = read(g_signalPipe[0], caught, sizeof caught);
            if (n > 0 && m_onSignal) {
                m_onSignal(caught[0]);
            }
        });
        m_armed = true;
    }
    ~SignalWatch() {
        if (!m_armed) {
            return;
        }
        // The default handlers come back before the pipe is closed; in the other order a signal in
        // between would write to a closed descriptor, or to one reused for something else.
        m_loop.Unwatch(g_signalPipe[0], FdEvent::Readable);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        close(g_signalPipe[0]);
        close(g_signalPipe[1]);
        g_signalPipe[0] = g_signalPipe[1] = -1;
    }
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

  private:
    PollLoop& m_loop;
    std::function<void(int)> m_onSignal;
    bool m_armed = false;
};

// The wall's session on the real links, on one poll loop.
class Session {
  public:
    Session(IKeyValueStore* store, std::FILE* err)
        : m_store(store), m_err(err),
          m_wall({m_engineTimers, m_runnerTimers, m_loop, m_loop, store, nullptr}) {
        // The quiet gap between two reads is the line's schedule: the
        // kernel's default slack (50 us a wake-up) would add to every gap.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        wall::WallSession::Handlers handlers;
        // The session's notes go to the error stream, which keeps them out of the results on
        // standard output.
        handlers.note = [this](const std::string& text) {
            Print(m_err, "novu-cli: " + text + "\n");
        };
        m_wall.SetHandlers(std::move(handlers));
    }

    // Empty when the link is open; else what went wrong.
    std::string Open(const RunSettings& settings) {
        JobRunner& runner = m_wall.Runner();
        if (settings.link == RunSettings::LinkKind::Lan) {
            m_link = "lan " + settings.host + ":" + std::to_string(settings.port);
            m_wall.OpenLan(settings.host, settings.port);
            const LinkStatus& status = m_wall.Status();
            // The wait ends on a connection, on a link that has closed for good, or on a stop by
            // signal or --timeout. When settled is false, connectTimeoutMs ran out first, and that
            // gets its own message.
            const bool settled = m_loop.RunUntil(
                [&] {
                    return status.phase == LinkPhase::Connected ||
                           LinkClosedForGood(status.phase) || runner.Stopped();
                },
                settings.connectTimeoutMs);
            if (status.phase == LinkPhase::Connected) {
                return {};
            }
            // Asked before the link's own failure is reported, so that a stop is not worded as a
            // connection error.
            if (runner.Stopped()) {
                return "stopped while connecting to " + settings.host + ":" +
                       std::to_string(settings.port);
            }
            return settled
                       ? "cannot connect to " + status.peer + ": " + status.reason
                       : "no connection to " + settings.host + ":" + std::to_string(settings.port) +
                             " within " + std::to_string(settings.connectTimeoutMs) + " ms";
        }
        // The resolved device serves the messages only; OpenSerial is given the name as it was
        // set. Where the two differ both are shown, as in "serial COM3 (/dev/ttyS2)".
        const std::string device = ResolvePortName(m_store, settings.portName);
        m_link = "serial " + settings.portName;
        if (device != settings.portName) {
            m_link += " (" + device + ")";
        }
        if (!m_wall.OpenSerial(settings.portName)) {
            const std::string where =
                settings.portName + (device != settings.portName ? " (" + device + ")" : "");
            const CSerialLink& serial = m_wall.Links().Serial();
            if (serial.OpenError() == EBUSY && serial.LockHolder() > 0) {
                return "the serial port " + where + " is in use by " +
                       LockHolderText(serial.LockHolder());
            }
            return "cannot open the serial port " + where + ": " + m_wall.Status().reason;
        }
        return {};
    }

    const std::string& Link() const { return m_link; }
    // The wall's name from the wall file, for every report of the run.
    std::string wallName;
    PollLoop& Loop() { return m_loop; }
    IEventPump& Pump() { return m_pump; }
    JobRunner& Runner() { return m_wall.Runner(); }
    TrackedTimers& Timers() { return m_wall.Timers(); }
    void SetTraffic(TrafficSink sink) { m_wall.SetTraffic(std::move(sink)); }

  private:
    IKeyValueStore* m_store;
    std::FILE* m_err;
    // The order of these members matters: timers, wall session and pump are built on m_loop, so it
    // must be constructed before them and destroyed after them.
    PollLoop m_loop;
    PollTimerHost m_engineTimers{m_loop};
    PollTimerHost m_runnerTimers{m_loop};
    wall::WallSession m_wall;
    PollPump m_pump{m_loop};
    std::string m_link;
};

// Runs one parsed command on an open session and prints its outcome, one
// result per target as it settles, so that a run cut short has still
// printed what it learnt.
Exit RunRequest(Session& session, const Request& request, const RunSettings& settings,
                const Plan& plan, std::FILE* out, std::FILE* err) {
    JobRunner& runner = session.Runner();
    const bool progress = request.addressing == Addressing::All && !request.quiet;
    // The per-target reports are printed while RunPlan is still at work, when there is no outcome
    // yet, so they are given this empty one. The summary uses the outcome that RunPlan returns.
    RunOutcome settled; // what the report of one target needs of the run
    const Report live{request, settings, plan, settled, session.Link(), session.wallName};
    // --quiet thins out text only. With --json each settled target and the summary are still
    // printed.
    const bool quietText = request.quiet && !request.json;
    const auto onSettled = [&](const TargetOutcome& t, int done, int total) {
        if (request.json) {
            Print(out, TargetJson(live, t) + "\n");
        } else if (!quietText || QuietKeepsTarget(live, t)) {
            Print(out, TargetText(live, t));
        }
        // Progress counts units, so a target that carries a channel number gets no progress line.
        if (!progress || t.target.channel >= 0) {
            return;
        }
        // With --all the units are addressed 1..n in turn, so unit k is the k-th.
        (void)done;
        Print(err, "novu-cli: unit " + std::to_string(t.target.unit) + " of " +
                       std::to_string(total) + ": " +
                       (t.state == TargetOutcome::State::Answered ? "answered" : "did not answer") +
                       "\n");
    };
    const RunOutcome outcome = RunPlan(runner, session.Pump(), plan, settings,
                                       request.waitMs.value_or(DefaultRawWaitMs), onSettled);
    const Report report{request, settings, plan, outcome, session.Link(), session.wallName};
    const Exit exit = ExitCodeOf(plan, outcome);
    if (request.json) {
        Print(out, SummaryJson(report) + "\n");
    } else if (!quietText || QuietKeepsSummary(report, exit)) {
        Print(out, SummaryText(report));
    }
    return exit;
}

// Shows the link's traffic and runs the lines typed meanwhile. Both arrive through the session's
// loop: input is queued by a watch, and the loop below takes one line at a time once the timers
// are idle, so a command starts only after the previous one has finished.
Exit Monitor(Session& session, const Request& request, const RunSettings& settings, std::FILE* out,
             std::FILE* err) {
    PollLoop& loop = session.Loop();
    InputLines input;
    std::deque<std::string>& lines = input.Lines();
    const int in = STDIN_FILENO;
    // Input shares the loop with the link, so a read that blocked would hold up the traffic and
    // the timers as well. The other flags of the descriptor are kept.
    fcntl(in, F_SETFL, fcntl(in, F_GETFL) | O_NONBLOCK);
    loop.Watch(in, FdEvent::Readable, [&] {
        // A descriptor at its end stays readable, so it would wake the loop again and again if it
        // were still watched.
        if (!input.Read(in)) {
            loop.Unwatch(in, FdEvent::Readable);
        }
    });

    session.SetTraffic([&](Direction d, const uint8_t* bytes, std::size_t len) {
        for (const std::string& line : TrafficLines(d, bytes, len, request.json, Stamp())) {
            Print(out, line + "\n");
        }
    });
    if (!request.quiet) {
        Print(err, "novu-cli: monitoring " + session.Link() +
                       "; commands typed here are run, Ctrl+C or the end of input ends\n");
    }
    while (!session.Runner().Stopped() && !session.Runner().LinkLost()) {
        if (!lines.empty() && session.Timers().Idle()) {
            const ScriptLine line = ReadScriptLine(lines.front(), request, settings);
            lines.pop_front();
            if (line.kind == ScriptLine::Kind::Refused) {
                Print(err, line.error + "\n");
            } else if (line.kind == ScriptLine::Kind::Command) {
                // The status is dropped on purpose of the loop: a typed command that fails neither
                // ends the monitor nor changes its exit status.
                RunRequest(session, line.request, line.settings, line.plan, out, err);
            } else if (line.kind == ScriptLine::Kind::Sleep) {
                // Sleeping runs the loop, so traffic is still shown, and a stop cuts the sleep
                // short.
                loop.RunUntil([&] { return session.Runner().Stopped(); }, line.sleepMs);
            }
            continue;
        }
        // At the end of its input the monitor ends, once the last command has.
        if (input.Ended() && lines.empty() && session.Timers().Idle()) {
            break;
        }
        // The wait is bounded, so the conditions above are looked at again even when nothing
        // happens on the link or the input.
        loop.RunOnce(100);
    }
    // The watch's callback refers to input, a local of this function, so it must be gone before
    // the return.
    loop.Unwatch(in, FdEvent::Readable);
    // A lost link is the one end that counts as a failure here. Ctrl+C is the normal way out and
    // gives Ok.
    if (session.Runner().LinkLost()) {
        Print(err, "novu-cli: the link was lost\n");
        return Exit::Link;
    }
    return Exit::Ok;
}

// The lines of a script on one link: each line's results, then its own
// scriptLine result. Without --keep-going the first failing line ends it.
Exit RunScript(Session& session, const Request& request, const RunSettings& settings,
               std::FILE* out, std::FILE* err) {
    std::string text;
    if (request.scriptFile == "-") {
        // Read with read(2), not std::cin: the standard streams' start-up
        // would be paid by every run of the tool, scripts or not.
        char chunk[16384];
        for (;;) {
            // An interrupted read is tried again: taking it for the end of input would run a
            // script that was cut off halfway.
            const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
            if (n > 0) {
                text.append(chunk, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
    } else {
        std::ifstream file(request.scriptFile);
        if (!file) {
            Print(err, "novu-cli: cannot read the script " + request.scriptFile + ": " +
                           std::strerror(errno) + "\n");
            return Exit::Failure;
        }
        std::ostringstream all;
        all << file.rdbuf();
        text = all.str();
    }
    // Every line is read before the first one runs: a bad value on line 9
    // must not leave the wall with lines 1 to 8 done.
    std::vector<std::pair<std::string, ScriptLine>> script;
    std::istringstream lines(text);
    bool refused = false;
    for (std::string textLine; std::getline(lines, textLine);) {
        ScriptLine line = ReadScriptLine(textLine, request, settings);
        if (line.kind == ScriptLine::Kind::Refused) {
            // Blank and refused lines are stored too, so the count so far plus one is the line's
            // number in the file.
            const std::string number = std::to_string(script.size() + 1);
            const std::string lead = "novu-cli: ";
            const std::string why =
                line.error.rfind(lead, 0) == 0 ? line.error.substr(lead.size()) : line.error;
            Print(err, lead + "line " + number + ": " + why + "\n");
            if (request.json) {
                Print(out,
                      ScriptLineJson(int(script.size() + 1), textLine, int(Exit::Usage)) + "\n");
            }
            // Reading goes on after a refusal, so one attempt reports all the bad lines of the
            // script.
            refused = true;
        }
        script.emplace_back(std::move(textLine), std::move(line));
    }
    if (refused) {
        Print(err, "novu-cli: the script was refused; nothing was sent\n");
        return Exit::Usage;
    }

    JobRunner& runner = session.Runner();
    int number = 0;
    Exit first = Exit::Ok;
    for (const auto& [textLine, line] : script) {
        ++number;
        if (runner.Stopped()) {
            break;
        }
        Exit status = Exit::Ok;
        switch (line.kind) {
        case ScriptLine::Kind::Blank:
            // Blank lines and sleeps print no result and cannot fail, but they have been counted,
            // so the numbers reported still match the file.
            continue;
        case ScriptLine::Kind::Sleep:
            session.Loop().RunUntil([&] { return runner.Stopped(); }, line.sleepMs);
            continue;
        case ScriptLine::Kind::Refused: // none got here: refused above
            status = Exit::Usage;
            break;
        case ScriptLine::Kind::Command:
            status = RunRequest(session, line.request, line.settings, line.plan, out, err);
            break;
        }
        // A line that was cut short by a stop gets no result line; the stop's own status is
        // returned below.
        if (runner.Stopped()) {
            break;
        }
        Print(out, request.json ? ScriptLineJson(number, textLine, int(status)) + "\n"
                                : "line " + std::to_string(number) + ": exit " +
                                      std::to_string(int(status)) + "\n");
        // The first failure is kept: with --keep-going, lines that exit 0, 4 and 1 give the script
        // the status 4.
        if (status != Exit::Ok && first == Exit::Ok) {
            first = status;
        }
        if (status != Exit::Ok && !request.keepGoing) {
            break;
        }
        // This holds even with --keep-going, since the remaining lines would need the same link.
        if (runner.LinkLost()) {
            break;
        }
    }
    if (runner.Stopped()) {
        return StopStatus(runner);
    }
    return first;
}

} // namespace

namespace {

// Declared ahead for RunWalls. wallName is empty when the run does not come from the wall file.
int RunOnLink(const Request& request, const RunSettings& settings, IKeyValueStore* store,
              std::FILE* out, std::FILE* err, const std::string& wallName);

// A wall's host name, resolved once for the whole run (IPv4, as the link is).
std::string ResolveHost(const std::string& host, std::string& error) {
    addrinfo hints{};
    // Restricting the lookup to IPv4 stream sockets makes the cast to sockaddr_in below valid. The
    // first address found is used; an empty result means failure, with the reason in error.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        error = gai_strerror(rc);
        return {};
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text,
              sizeof text);
    freeaddrinfo(found);
    return text;
}

// The children of a run over several walls, for the signal handler.
std::vector<pid_t> g_wallChildren;
// volatile sig_atomic_t is the type a handler may set while the main flow reads it.
volatile sig_atomic_t g_wallSignal = 0;

// Passes the signal to each child started so far and remembers it for the exit status. Both the
// loop over the list and kill() run inside a handler, so the list must not move in memory
// meanwhile.
void ForwardSignal(int sig) {
    g_wallSignal = sig;
    for (const pid_t child : g_wallChildren) {
        kill(child, sig);
    }
}

// Several walls at once: one child each, with its own link and engine, so
// that a slow or silent wall holds up no other. Each child's lines are
// written whole, and carry the wall's name. The status is that of the first
// wall (in the order asked for) that did not succeed.
int RunWalls(const std::vector<NamedWall>& walls, const Request& request, IKeyValueStore* store,
             std::FILE* out, std::FILE* err) {
    // A single wall needs no child. Its text lines still carry the name; JSON lines get no prefix,
    // which would break them, and the name reaches the reports as wallName.
    if (walls.size() == 1) {
        g_linePrefix = request.json ? "" : walls[0].name + ": ";
        return RunOnLink(request, walls[0].settings, store, out, err, walls[0].name);
    }
    // Text still buffered at fork() would be copied into each child and written once by every one
    // of them.
    std::fflush(out);
    std::fflush(err);
    struct sigaction sa {};
    sa.sa_handler = ForwardSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Room for all the children up front: push_back then never reallocates the list while
    // ForwardSignal may be walking it.
    g_wallChildren.reserve(walls.size());
    for (const NamedWall& wall : walls) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The child inherits ForwardSignal and the list of earlier children. Both are dropped,
            // or a signal to this child would be sent on to its siblings; RunOnLink then sets up
            // its own SignalWatch.
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
            g_wallChildren.clear();
            g_linePrefix = request.json ? "" : wall.name + ": ";
            const int status = RunOnLink(request, wall.settings, store, out, err, wall.name);
            // The child's g_writeErrno is a copy the parent cannot see, so the child checks its
            // own output and reports a failure through its exit status.
            const bool written =
                std::fflush(out) == 0 && std::ferror(out) == 0 && g_writeErrno == 0;
            if (!written) {
                std::fprintf(err, "novu-cli: %s: write error: %s\n", wall.name.c_str(),
                             std::strerror(g_writeErrno != 0 ? g_writeErrno : EIO));
            }
            std::fflush(err);
            // _exit skips the exit handlers and static destructors copied from the parent. It does
            // not flush the streams either, hence the explicit flushes before it.
            _exit(written ? status : int(Exit::Failure));
        }
        if (pid < 0) {
            Print(err, "novu-cli: cannot start the run of wall " + wall.name + ": " +
                           std::strerror(errno) + "\n");
            // The walls already started are told to end. Clearing g_wallSignal afterwards keeps
            // this from looking like a SIGTERM from outside: the result is Failure, through
            // started, and not 143.
            ForwardSignal(SIGTERM);
            g_wallSignal = 0;
            break;
        }
        g_wallChildren.push_back(pid);
    }
    int first = int(Exit::Ok);
    bool started = g_wallChildren.size() == walls.size();
    // Children are waited for in starting order, so first is the first failing wall as asked for,
    // whichever finished earlier.
    for (const pid_t child : g_wallChildren) {
        int status = 0;
        // The handlers are installed without SA_RESTART, so a forwarded signal interrupts this
        // wait; it is resumed, as the child still has to be collected.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // A child killed by a signal is given the shell's form of status: signal 9 becomes 137.
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (code != 0 && first == 0) {
            first = code;
        }
    }
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    // A signal sent to the whole run outranks the children's statuses: SIGINT, 2, gives 130.
    if (g_wallSignal != 0) {
        return 128 + g_wallSignal;
    }
    return started ? first : int(Exit::Failure);
}

int RunCommandLine(const std::vector<std::string>& args, IKeyValueStore* store, std::FILE* out,
                   std::FILE* err) {
    const Parsed parsed = ParseArguments(args);
    switch (parsed.outcome) {
    case ParseOutcome::Help:
        Print(out, parsed.text);
        return int(Exit::Ok);
    case ParseOutcome::Version:
        Print(out, std::string("novu-cli ") + ProgramVersion + "\n");
        return int(Exit::Ok);
    case ParseOutcome::Error:
        Print(err, parsed.text);
        // After a failed parse the request is not relied on, so --json is looked for in the raw
        // arguments. The JSON carries only the first line of the text, without the usage that may
        // follow.
        if (std::find(args.begin(), args.end(), "--json") != args.end()) {
            Print(out,
                  UsageErrorJson(parsed.text.substr(0, parsed.text.find('\n')), int(Exit::Usage)) +
                      "\n");
        }
        return int(Exit::Usage);
    case ParseOutcome::Run:
        break;
    }
    const Request& request = parsed.request;
    // Refuses the run in one way for all the checks below: words on the error stream, a JSON
    // document as well if asked for, and the Usage status to return.
    const auto usage = [&](const std::string& why) {
        Print(err, "novu-cli: " + why + "\n");
        if (request.json) {
            Print(out, UsageErrorJson("novu-cli: " + why, int(Exit::Usage)) + "\n");
        }
        return int(Exit::Usage);
    };
    if (!request.walls.empty()) {
        const std::string path = request.wallFile.value_or(DefaultWallFilePath());
        std::ifstream file(path);
        if (!file) {
            return usage("cannot read the wall file " + path + ": " + std::strerror(errno));
        }
        std::ostringstream text;
        text << file.rdbuf();
        const WallSelection walls = SelectWalls(request, text.str(), path, ResolveHost);
        if (!walls.error.empty()) {
            return usage(walls.error);
        }
        // The children would share one standard input, and what one of them read would be missing
        // for the others.
        if (walls.walls.size() > 1 && request.command.mode == Mode::Script &&
            request.scriptFile == "-") {
            return usage("standard input is read once: give the script as a FILE for several "
                         "walls");
        }
        // Each wall's plan is tried before the first child starts, so a unit that is missing on
        // one wall refuses the whole run while no wall has been sent anything.
        for (const NamedWall& wall : walls.walls) {
            if (const Plan plan = BuildPlan(request, wall.settings); !plan.error.empty()) {
                return usage("wall " + wall.name + ": " + plan.error);
            }
        }
        return RunWalls(walls.walls, request, store, out, err);
    }
    Resolved resolved = ResolveSettings(request, store);
    if (!resolved.settings) {
        return usage(resolved.error);
    }
    // --lan takes host names as the wall file does, resolved once here.
    RunSettings& settings = *resolved.settings;
    if (settings.link == RunSettings::LinkKind::Lan && !IsDottedIpv4(settings.host)) {
        std::string why;
        const std::string address = ResolveHost(settings.host, why);
        if (address.empty()) {
            return usage("--lan: cannot resolve '" + settings.host + "': " + why);
        }
        settings.host = address;
    }
    return RunOnLink(request, settings, store, out, err, {});
}

// One run on one link: the command, the monitor or a script.
int RunOnLink(const Request& request, const RunSettings& settings, IKeyValueStore* store,
              std::FILE* out, std::FILE* err, const std::string& wallName) {
    const Plan plan = BuildPlan(request, settings);
    if (!plan.error.empty()) {
        Print(err, "novu-cli: " + plan.error + "\n");
        if (request.json) {
            Print(out, UsageErrorJson("novu-cli: " + plan.error, int(Exit::Usage)) + "\n");
        }
        return int(Exit::Usage);
    }

    Session session(store, err);
    session.wallName = wallName;
    // The trace goes to the error stream and always in text form, so it does not mix with the
    // results, JSON or not.
    if (request.trace) {
        session.SetTraffic([err](Direction d, const uint8_t* bytes, std::size_t len) {
            for (const std::string& line : TrafficLines(d, bytes, len, false, Stamp())) {
                Print(err, line + "\n");
            }
        });
    }
    JobRunner& runner = session.Runner();
    // Declared after the session so that it is destroyed first, while the loop and the runner it
    // refers to still exist.
    SignalWatch signals(session.Loop(), [&runner](int sig) { runner.Stop(sig); });
    // Started before the link is opened, so connecting counts against --timeout too. Signal number
    // 0 marks this stop as the timeout's.
    if (request.timeoutMs) {
        session.Loop().StartTimer(*request.timeoutMs,
                                  [&runner, &request] { runner.Stop(0, *request.timeoutMs); });
    }
    const std::string problem = session.Open(settings);
    if (!problem.empty()) {
        Print(err, "novu-cli: " + problem + "\n");
        if (request.json) {
            Print(out,
                  LinkFailureJson(request.command.name, session.Link(), problem, wallName) + "\n");
        }
        // A stop while connecting has its own status; Link is only for a link that failed by
        // itself.
        if (runner.Stopped()) {
            return int(StopStatus(runner));
        }
        return int(Exit::Link);
    }
    if (request.command.mode == Mode::Monitor) {
        return int(Monitor(session, request, settings, out, err));
    }
    if (request.command.mode == Mode::Script) {
        return int(RunScript(session, request, settings, out, err));
    }
    return int(RunRequest(session, request, settings, plan, out, err));
}

} // namespace

int RunProgram(const std::vector<std::string>& args, IKeyValueStore* store, std::FILE* out,
               std::FILE* err) {
    // Left-overs of an earlier call in the same process, here and in the stream's error flag,
    // would make this run fail.
    g_writeErrno = 0;
    std::clearerr(out);
    const int status = RunCommandLine(args, store, out, err);
    if (std::fflush(out) != 0 && g_writeErrno == 0) {
        g_writeErrno = errno != 0 ? errno : EIO;
    }
    // Lost output outranks the run's own status: a command that succeeded still exits with Failure
    // if its results could not be written.
    if (std::ferror(out) != 0 || g_writeErrno != 0) {
        std::fprintf(err, "novu-cli: write error: %s\n",
                     std::strerror(g_writeErrno != 0 ? g_writeErrno : EIO));
        return int(Exit::Failure);
    }
    return status;
}

} // namespace novu::cli
