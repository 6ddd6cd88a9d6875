#include "tools/cli/CliProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <sstream>

#include "NovuBuildInfo.h"
#include "core/LinkStatus.h"
#include "core/ProtocolEngine.h"
#include "platform/posix/PollLoop.h"
#include "platform/posix/PollTimerHost.h"
#include "tools/cli/CliCommands.h"
#include "tools/cli/CliPlan.h"
#include "tools/cli/CliReport.h"
#include "tools/cli/CliRunner.h"
#include "transport/ComPorts.h"
#include "transport/LinkSession.h"

namespace novu::cli {

namespace {

constexpr int ConnectWaitMs = 5000;

class PollPump : public IEventPump {
  public:
    explicit PollPump(PollLoop& loop) : m_loop(loop) {}
    bool RunUntil(const std::function<bool()>& done, int maxMs) override {
        return m_loop.RunUntil(done, maxMs);
    }

  private:
    PollLoop& m_loop;
};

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

void Print(std::FILE* f, const std::string& text) {
    std::fputs(text.c_str(), f);
    std::fflush(f);
}

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

std::vector<std::string> SplitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

// Why a link closed for good, as the CLI tells it.
std::string LostText(const LinkStatus& status) {
    if (status.phase == LinkPhase::SerialHungUp) {
        return "the serial device " + status.peer + " hung up";
    }
    return "the connection to " + status.peer + " was " +
           (status.phase == LinkPhase::Lost ? "closed" : "refused") +
           (status.reason.empty() ? "" : ": " + status.reason);
}

// The console's engine on the real links, on one poll loop.
class Session {
  public:
    Session(IKeyValueStore* store, std::FILE* out, std::FILE* err)
        : m_store(store), m_out(out), m_err(err), m_links(m_s, m_loop, m_loop, store) {
        m_timers.SetHandler([this](int id) { m_engine.OnEngineTimer(id); });
        LinkSession::Handlers handlers;
        handlers.lanData = [this](const uint8_t* area, std::size_t count) {
            m_runner.Deliver(area, count, true);
        };
        handlers.serialData = [this](ReceiveRing& ring) {
            uint8_t batch[SerialBatchSize];
            const std::size_t count = ring.Drain(batch, sizeof batch);
            if (count > 0) {
                m_runner.Deliver(batch, count, false);
            }
        };
        handlers.status = [this](const LinkStatus& status) {
            if (LinkClosedForGood(status.phase)) {
                m_runner.LinkClosed(LostText(status));
            }
        };
        handlers.buffFull = [this](const std::string& text) {
            Print(m_err, "novu-cli: " + text + "\n");
            m_links.AcknowledgeBuffFull();
        };
        handlers.serialError = [this](const std::string& text) {
            Print(m_err, "novu-cli: " + text + "\n");
        };
        m_links.SetHandlers(std::move(handlers));
    }

    ~Session() {
        m_links.SetHandlers({});
        m_links.CloseSerial();
        m_links.ReleaseLan();
    }

    // Empty when the link is open; else what went wrong.
    std::string Open(const RunSettings& settings) {
        if (settings.link == RunSettings::LinkKind::Lan) {
            m_link = "lan " + settings.host + ":" + std::to_string(settings.port);
            m_s.IPaddress = settings.host;
            m_s.LanPort = settings.port;
            m_s.ComPort = 0;
            m_s.LanMode = 1;
            m_links.OpenLan();
            m_s.Connected = 1;
            const LinkStatus& status = m_links.Status();
            const bool settled = m_loop.RunUntil(
                [&] {
                    return status.phase == LinkPhase::Connected || LinkClosedForGood(status.phase);
                },
                ConnectWaitMs);
            if (status.phase == LinkPhase::Connected) {
                return {};
            }
            return settled
                       ? "cannot connect to " + status.peer + ": " + status.reason
                       : "no connection to " + settings.host + ":" + std::to_string(settings.port) +
                             " within " + std::to_string(ConnectWaitMs / 1000) + " s";
        }
        const std::string device = ResolvePortName(m_store, settings.portName);
        m_link = "serial " + settings.portName;
        if (device != settings.portName) {
            m_link += " (" + device + ")";
        }
        if (!m_links.OpenSerial(settings.portName)) {
            return "cannot open the serial port " + settings.portName +
                   (device != settings.portName ? " (" + device + ")" : "") + ": " +
                   m_links.Status().reason;
        }
        m_s.LanMode = 0;
        m_s.Connected = 1;
        return {};
    }

    const std::string& Link() const { return m_link; }
    PollLoop& Loop() { return m_loop; }
    CliRunner& Runner() { return m_runner; }
    TrackedTimers& Timers() { return m_timers; }
    void SetTraffic(TrafficSink sink) {
        m_sink = sink;
        m_runner.SetTraffic(std::move(sink));
    }

  private:
    IKeyValueStore* m_store;
    std::FILE* m_out;
    std::FILE* m_err;
    PollLoop m_loop;
    PollTimerHost m_pollTimers{m_loop};
    TrackedTimers m_timers{m_pollTimers};
    SessionState m_s;
    CliUi m_ui;
    LinkSession m_links;
    TrafficSink m_sink;
    TracingLink m_serialOut{m_links.SerialPort(), m_sink};
    TracingLink m_lanOut{m_links.LanPort(), m_sink};
    ProtocolEngine m_engine{m_s, m_timers, m_serialOut, m_lanOut, m_ui};
    PollPump m_pump{m_loop};
    CliRunner m_runner{m_s, m_engine, m_timers, m_ui, m_pump};
    std::string m_link;
};

// Runs one parsed command on an open session and prints its outcome.
Exit RunRequest(Session& session, const Request& request, const RunSettings& settings,
                const Plan& plan, std::FILE* out, std::FILE* err) {
    CliRunner& runner = session.Runner();
    const bool progress = request.addressing == Addressing::All && !request.quiet;
    runner.SetProgress([&](const TargetOutcome& t, int done, int total) {
        if (!progress || t.target.channel >= 0) {
            return;
        }
        // With --all the units are addressed 1..n in turn, so unit k is the k-th.
        (void)done;
        Print(err, "novu-cli: unit " + std::to_string(t.target.unit) + " of " +
                       std::to_string(total) + ": " +
                       (t.state == TargetOutcome::State::Answered ? "answered" : "did not answer") +
                       "\n");
    });
    const RunOutcome outcome =
        runner.Run(plan, settings, request.waitMs.value_or(DefaultRawWaitMs));
    runner.SetProgress(nullptr);
    const Report report{request, settings, plan, outcome, session.Link()};
    Print(out, request.json ? JsonText(report) + "\n" : HumanText(report));
    return ExitCodeOf(plan, outcome);
}

Exit Monitor(Session& session, const Request& request, const RunSettings& settings, std::FILE* out,
             std::FILE* err) {
    PollLoop& loop = session.Loop();
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        Print(err, "novu-cli: cannot set up the signal pipe\n");
        return Exit::Failure;
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    bool stop = false;
    loop.Watch(g_signalPipe[0], FdEvent::Readable, [&] {
        char drained[16];
        while (read(g_signalPipe[0], drained, sizeof drained) > 0) {
        }
        stop = true;
    });

    std::deque<std::string> lines;
    std::string partial;
    const int in = STDIN_FILENO;
    fcntl(in, F_SETFL, fcntl(in, F_GETFL) | O_NONBLOCK);
    loop.Watch(in, FdEvent::Readable, [&] {
        char buf[4096];
        const ssize_t n = read(in, buf, sizeof buf);
        if (n <= 0) {
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                loop.Unwatch(in, FdEvent::Readable); // end of input: go on showing
            }
            return;
        }
        partial.append(buf, std::size_t(n));
        for (auto nl = partial.find('\n'); nl != std::string::npos; nl = partial.find('\n')) {
            lines.push_back(partial.substr(0, nl));
            partial.erase(0, nl + 1);
        }
    });

    session.SetTraffic([&](Direction d, const uint8_t* bytes, std::size_t len) {
        for (const std::string& line : TrafficLines(d, bytes, len, request.json, Stamp())) {
            Print(out, line + "\n");
        }
    });
    if (!request.quiet) {
        Print(err, "novu-cli: monitoring " + session.Link() +
                       "; commands typed here are run, Ctrl+C ends\n");
    }
    while (!stop && !session.Runner().LinkLost()) {
        if (!lines.empty() && session.Timers().Idle()) {
            const std::vector<std::string> words = SplitWords(lines.front());
            lines.pop_front();
            if (words.empty()) {
                continue;
            }
            const Parsed parsed = ParseArguments(words);
            if (parsed.outcome != ParseOutcome::Run) {
                Print(err, parsed.text);
                continue;
            }
            const Request& line = parsed.request;
            if (line.command.shape == Shape::Monitor ||
                line.link.kind != LinkOption::Kind::FromConfig) {
                Print(err, "novu-cli: the monitor runs commands on its own link\n");
                continue;
            }
            RunSettings lineSettings = settings;
            if (line.columns && line.rows) {
                lineSettings.columns = *line.columns;
                lineSettings.rows = *line.rows;
            }
            lineSettings.retries = line.retries.value_or(settings.retries);
            lineSettings.delay = line.delay.value_or(settings.delay);
            Request shown = line;
            shown.json = line.json || request.json;
            const Plan plan = BuildPlan(shown, lineSettings);
            if (!plan.error.empty()) {
                Print(err, "novu-cli: " + plan.error + "\n");
                continue;
            }
            RunRequest(session, shown, lineSettings, plan, out, err);
            continue;
        }
        loop.RunOnce(100);
    }
    loop.Unwatch(in, FdEvent::Readable);
    loop.Unwatch(g_signalPipe[0], FdEvent::Readable);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    close(g_signalPipe[0]);
    close(g_signalPipe[1]);
    if (session.Runner().LinkLost()) {
        Print(err, "novu-cli: the link was lost\n");
        return Exit::Link;
    }
    return Exit::Ok;
}

} // namespace

int RunProgram(const std::vector<std::string>& args, IKeyValueStore* store, std::FILE* out,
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
        return int(Exit::Usage);
    case ParseOutcome::Run:
        break;
    }
    const Request& request = parsed.request;
    const Resolved resolved = ResolveSettings(request, store);
    if (!resolved.settings) {
        Print(err, "novu-cli: " + resolved.error + "\n");
        return int(Exit::Usage);
    }
    const RunSettings& settings = *resolved.settings;
    const Plan plan = BuildPlan(request, settings);
    if (!plan.error.empty()) {
        Print(err, "novu-cli: " + plan.error + "\n");
        return int(Exit::Usage);
    }
    if (!request.quiet) {
        for (const std::string& note : settings.notes) {
            Print(err, "novu-cli: note: " + note + "\n");
        }
    }

    Session session(store, out, err);
    if (request.trace) {
        session.SetTraffic([err](Direction d, const uint8_t* bytes, std::size_t len) {
            for (const std::string& line : TrafficLines(d, bytes, len, false, Stamp())) {
                Print(err, line + "\n");
            }
        });
    }
    const std::string problem = session.Open(settings);
    if (!problem.empty()) {
        Print(err, "novu-cli: " + problem + "\n");
        if (request.json) {
            Print(out, LinkFailureJson(request.command.name, session.Link(), problem) + "\n");
        }
        return int(Exit::Link);
    }
    if (request.command.shape == Shape::Monitor) {
        return int(Monitor(session, request, settings, out, err));
    }
    return int(RunRequest(session, request, settings, plan, out, err));
}

} // namespace novu::cli
