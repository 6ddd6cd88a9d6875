#include "service/ServiceWall.h"

#include <QDateTime>

#include <algorithm>

#include "engine/LinkStatus.h"
#include "protocol/StatusAnswer.h"
#include "wall/Frames.h"
#include "wall/Results.h"

namespace novu::service {

namespace {

// The wall's own timers, apart from the engine's and the runner's.
constexpr int ReopenTimerId = 101;
constexpr int AnswerWindowTimerId = 102;
// The wall file's poll period: a read-back of every unit.
constexpr int PollTimerId = 104;

// The tag of the service's own reads, for whoever watches the events.
constexpr char ReadBackTag[] = "read-back";

constexpr uint8_t StatusAltCode = 0x67;

uint64_t NextGeneration() {
    static uint64_t next = 1; // walls are made on the loop's thread only
    return next++;
}

int64_t NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

bool AnswerMatches(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& answer) {
    if (frame.size() < 4 || answer.size() < 5) {
        return false;
    }
    const bool sameCode =
        answer[1] == frame[1] || (frame[1] == StatusRequestCode && answer[1] == StatusAltCode);
    return sameCode && answer[3] == frame[3];
}

ServiceWall::ServiceWall(const WallEntry& entry, int index, Say say, ILog* log)
    : m_entry(entry), m_index(index), m_generation(NextGeneration()), m_say(std::move(say)),
      m_session({m_engineTimerHost, m_runnerTimers, m_watcher, m_owner, nullptr, log}) {
    m_ownTimers.SetHandler([this](int id) { OnOwnTimer(id); });
    m_session.SetTraffic([this](wall::Direction d, const uint8_t* bytes, std::size_t count) {
        Trace(d == wall::Direction::Sent ? "out" : "in", bytes, count);
    });
    wall::WallSession::Handlers handlers;
    handlers.received = [this](const uint8_t* bytes, std::size_t count, bool lan) {
        OnReceived(bytes, count, lan);
    };
    handlers.status = [this](const LinkStatus& status) { OnStatus(status); };
    handlers.note = [this](const std::string& text) { m_say(text); };
    handlers.answered = [this](int unit) { NoteAnswer(unit); };
    handlers.silent = [this](int unit) { NoteSilent(unit); };
    // A command's result goes out with its last answer; the engine's closing
    // pause still holds the line, and the next sender goes when it is over.
    handlers.engineIdle = [this] {
        std::weak_ptr<bool> alive = m_alive;
        m_owner.Post([this, alive] {
            if (!alive.expired()) {
                Pump();
            }
        });
    };
    m_session.SetHandlers(std::move(handlers));
    for (int id = 1; id <= m_entry.columns * m_entry.rows; ++id) {
        m_units[id].id = id;
    }
    m_power.SetRowDone([this](PowerRow row) {
        m_say(std::string("timer: the once entries of ") + (row == PowerRow::On ? "ON" : "OFF") +
              " are done");
    });
}

ServiceWall::~ServiceWall() {
    *m_alive = false;
    m_power.Stop();
    m_listeners.clear();
    m_session.SetHandlers({});
}

wall::RunSettings ServiceWall::Settings() const {
    wall::RunSettings r;
    r.link = m_entry.link == WallEntry::Link::Lan ? wall::RunSettings::LinkKind::Lan
                                                  : wall::RunSettings::LinkKind::Serial;
    r.host = m_entry.host;
    r.port = m_entry.port;
    r.portName = m_entry.device;
    r.columns = m_entry.columns;
    r.rows = m_entry.rows;
    r.retries = m_entry.retries.value_or(r.retries);
    r.delay = m_entry.delay.value_or(r.delay);
    r.pacing = {!m_entry.nominalTiming, m_entry.gap.value_or(DefaultReadGapMs)};
    return r;
}

void ServiceWall::Start() {
    Reopen();
    if (!m_entry.powerOn.empty() || !m_entry.powerOff.empty()) {
        PowerSchedule on, off;
        for (const auto& [times, schedule] :
             {std::pair{&m_entry.powerOn, &on}, std::pair{&m_entry.powerOff, &off}}) {
            for (const std::string& t : *times) {
                if (const auto e = ParseStoredTime(t)) {
                    schedule->Add(e->hour, e->minute);
                }
            }
        }
        m_power.Start(on, off, m_entry.timerDaily ? TimerMode::Daily : TimerMode::Once);
        m_say("timer: " + TimerText());
    }
}

std::string ServiceWall::TimerText() const {
    return PowerTimerStatusText(m_power);
}

void ServiceWall::Reopen() {
    if (m_entry.link == WallEntry::Link::Lan) {
        m_session.OpenLan(m_entry.host, m_entry.port);
        return;
    }
    if (!m_session.OpenSerial(m_entry.device)) {
        const CSerialLink& serial = m_session.Links().Serial();
        if (serial.OpenError() == EBUSY && serial.LockHolder() > 0) {
            m_say("the serial port " + m_entry.device + " is in use by " +
                  LockHolderText(serial.LockHolder()));
        }
    }
}

void ServiceWall::OnStatus(const LinkStatus& status) {
    switch (status.phase) {
    case LinkPhase::Connected:
    case LinkPhase::SerialOpen:
        if (!m_linkUp) {
            ForgetUnits();
        }
        m_linkUp = true;
        m_reopenMs = ReopenFirstMs;
        m_say("link: " + LinkStatusText(status));
        SetLink(WallLink::Connected);
        if (m_entry.pollSeconds > 0) {
            QueueReadBack();
            m_ownTimers.SetTimer(PollTimerId, m_entry.pollSeconds * 1000);
        }
        Pump();
        return;
    case LinkPhase::Lost:
    case LinkPhase::SerialHungUp:
    case LinkPhase::NoPeer:
    case LinkPhase::SerialFailed: {
        const bool wasUp = m_linkUp;
        m_linkUp = false;
        m_say("link: " + LinkStatusText(status));
        // What the units said was said on a link that is gone.
        ForgetUnits();
        m_readBack.clear();
        m_ownTimers.KillTimer(PollTimerId);
        // A command on the line has no one left to answer it: it ends now,
        // its unreached units reported as such, and the line is free. (A
        // link closed for good has ended it already.)
        m_session.Runner().LinkClosed(LinkStatusText(status));
        if (m_inFlight) {
            EndClientFrame();
        }
        SetLink(wasUp || m_link == WallLink::Lost ? WallLink::Lost : WallLink::NoPeer);
        m_ownTimers.SetTimer(ReopenTimerId, m_reopenMs);
        m_reopenMs = std::min(m_reopenMs * 2, ReopenMostMs);
        // What waits in the queue is refused rather than held for a link
        // that may not come back soon: the sender learns it at once.
        while (!m_queue.empty()) {
            LineJob job = std::move(m_queue.front());
            m_queue.pop_front();
            Refuse(job, "the link to the wall is " + std::string(WallLinkText(m_link)));
        }
        return;
    }
    default:
        return;
    }
}

void ServiceWall::SetLink(WallLink link) {
    if (link == m_link && link != WallLink::Connected) {
        return;
    }
    m_link = link;
    WallEvent e;
    e.kind = WallEvent::Kind::Link;
    e.link = link;
    e.text = LinkStatusText(m_session.Status());
    Emit(e);
}

void ServiceWall::Emit(const WallEvent& event) {
    // A listener may unsubscribe (or subscribe) from inside its call.
    const auto listeners = m_listeners;
    for (const auto& [id, listener] : listeners) {
        if (m_listeners.count(id) != 0) {
            listener(event);
        }
    }
}

int ServiceWall::Subscribe(std::function<void(const WallEvent&)> listener) {
    const int id = m_nextListener++;
    m_listeners[id] = std::move(listener);
    return id;
}

void ServiceWall::Unsubscribe(int id) {
    m_listeners.erase(id);
}

std::vector<UnitView> ServiceWall::Units() const {
    std::vector<UnitView> out;
    for (const auto& [id, view] : m_units) {
        out.push_back(view);
    }
    return out;
}

void ServiceWall::Trace(const char* way, const uint8_t* bytes, std::size_t count) {
    if (m_listeners.empty()) {
        return;
    }
    WallEvent e;
    e.kind = WallEvent::Kind::Traffic;
    e.text = std::string(way) + " " + wall::HexText(bytes, count);
    Emit(e);
}

ILink& ServiceWall::ActivePort() {
    return m_session.Port(m_entry.link == WallEntry::Link::Lan);
}

void ServiceWall::Submit(const WallCommand& command,
                         std::function<void(const CommandResult&)> done) {
    LineJob job;
    job.kind = LineJob::Kind::Command;
    job.command = command;
    job.done = std::move(done);
    if (!m_linkUp) {
        Refuse(job, "the link to the wall is " + std::string(WallLinkText(m_link)));
        return;
    }
    m_queue.push_back(std::move(job));
    Pump();
}

void ServiceWall::SubmitRaw(std::vector<uint8_t> bytes, std::string tag,
                            std::function<void(const CommandResult&, std::vector<uint8_t>)> done) {
    LineJob job;
    job.kind = LineJob::Kind::Raw;
    job.frame = std::move(bytes);
    job.command.tag = std::move(tag);
    job.rawDone = std::move(done);
    if (!m_linkUp) {
        Refuse(job, "the link to the wall is " + std::string(WallLinkText(m_link)));
        return;
    }
    m_queue.push_back(std::move(job));
    Pump();
}

int ServiceWall::AddClient(std::function<void(const uint8_t*, std::size_t)> answer) {
    const int id = m_nextClient++;
    m_clients[id] = std::move(answer);
    return id;
}

void ServiceWall::RemoveClient(int client) {
    m_clients.erase(client);
    m_lastFrames.erase(client);
    // Its waiting frames go; one on the line runs out its window, and what
    // answers it is dropped.
    std::erase_if(m_queue, [client](const LineJob& job) {
        return job.kind == LineJob::Kind::Client && job.client == client;
    });
}

void ServiceWall::ClientFrame(int client, std::vector<uint8_t> frame) {
    if (m_clients.count(client) == 0) {
        return;
    }
    if (!m_linkUp) {
        // Nothing can go out; the client hears silence, as from a wall
        // that is switched off, and retries as it always does.
        return;
    }
    LineJob job;
    job.kind = LineJob::Kind::Client;
    job.client = client;
    job.frame = std::move(frame);
    m_queue.push_back(std::move(job));
    Pump();
}

void ServiceWall::Refuse(const LineJob& job, const std::string& why) {
    CommandResult r;
    r.accepted = false;
    r.refusal = why;
    r.text = "refused: " + why;
    r.tag = job.command.tag;
    if (job.done) {
        job.done(r);
    }
    if (job.rawDone) {
        job.rawDone(r, {});
    }
}

void ServiceWall::Pump() {
    while (LineIdle() && m_linkUp && !m_queue.empty()) {
        LineJob job = std::move(m_queue.front());
        m_queue.pop_front();
        if (job.kind == LineJob::Kind::Command) {
            StartCommand(std::move(job));
        } else {
            StartClientFrame(std::move(job));
        }
    }
    if (LineIdle() && m_linkUp && !m_readBack.empty()) {
        LineJob job;
        job.kind = LineJob::Kind::Command;
        job.command.kind = WallCommand::Kind::Status;
        job.command.targets.kind = Targets::Kind::Units;
        job.command.targets.units = {m_readBack.front()};
        job.command.tag = ReadBackTag;
        m_readBack.pop_front();
        StartCommand(std::move(job));
    }
}

void ServiceWall::QueueReadBack() {
    for (int id = 1; id <= m_entry.columns * m_entry.rows; ++id) {
        if (std::find(m_readBack.begin(), m_readBack.end(), id) == m_readBack.end()) {
            m_readBack.push_back(id);
        }
    }
}

void ServiceWall::ForgetUnits() {
    for (auto& [id, view] : m_units) {
        view = UnitView{};
        view.id = id;
    }
}

// --- commands through the engine -------------------------------------------

void ServiceWall::StartCommand(LineJob job) {
    const wall::RunSettings settings = Settings();
    // What the command means on this wall is the wall library's: the
    // service only hands it the typed command.
    wall::Plan plan = wall::PlanFor(job.command, settings);
    if (!plan.error.empty()) {
        Refuse(job, plan.error);
        return;
    }
    Running r;
    r.job = std::move(job);
    r.plan = plan;
    m_running = std::move(r);
    WallEvent e;
    e.kind = WallEvent::Kind::CommandStarted;
    e.tag = m_running->job.command.tag;
    // The command's words, without the addressing: "power on", "picture set brightness 40".
    e.text = plan.name;
    Emit(e);
    // The command has ended for its sender once its last answer is in.
    wall::JobRunner::Options options;
    options.endWhenCertain = true;
    m_session.Runner().Start(std::move(plan), settings, options,
                             [this](const wall::RunOutcome& outcome) { FinishCommand(outcome); });
}

void ServiceWall::NoteAnswer(int unit) {
    UnitView& view = m_units[unit];
    view.id = unit;
    view.lastHeardMs = NowMs();
    const SessionState& s = m_session.State();
    wall::NoteAnswer(view, m_session.Runner().CurrentJob(),
                     std::span<const uint8_t>(s.RxFrame.data(), s.RxFrame.size()));
    WallEvent e;
    e.kind = WallEvent::Kind::UnitAnswered;
    e.unit = unit;
    Emit(e);
}

void ServiceWall::NoteSilent(int unit) {
    UnitView& view = m_units[unit];
    view.id = unit;
    view.silent = true;
    WallEvent e;
    e.kind = WallEvent::Kind::UnitSilent;
    e.unit = unit;
    Emit(e);
}

void ServiceWall::FinishCommand(const wall::RunOutcome& outcome) {
    Running r = std::move(*m_running);
    m_running.reset();
    if (outcome.timedOut && !outcome.linkLost) {
        m_say("a command did not end in time; the line is given back");
    }
    const CommandResult result = wall::ResultOf(r.job.command, r.plan, outcome);
    WallEvent e;
    e.kind = WallEvent::Kind::CommandEnded;
    e.tag = result.tag;
    e.text = result.text;
    e.result = result;
    if (r.plan.broadcast) {
        // Nobody answers a broadcast, so what it changed is not known until
        // each unit is asked.
        const WallCommand::Kind kind = r.job.command.kind;
        for (auto& [id, view] : m_units) {
            if (kind == WallCommand::Kind::Power) {
                view.power.reset();
            } else if (kind == WallCommand::Kind::Input || kind == WallCommand::Kind::Design) {
                view.input.reset();
            }
        }
        QueueReadBack();
    }
    if (r.job.done) {
        r.job.done(result);
    }
    Emit(e);
    // The line is free: the next sender's turn, after this call has unwound.
    std::weak_ptr<bool> alive = m_alive;
    m_owner.Post([this, alive] {
        if (!alive.expired()) {
            Pump();
        }
    });
}

// --- client frames ---------------------------------------------------------

void ServiceWall::StartClientFrame(LineJob job) {
    InFlight f;
    f.client = job.client;
    f.frame = std::move(job.frame);
    f.raw = job.kind == LineJob::Kind::Raw;
    f.rawDone = std::move(job.rawDone);
    f.tag = job.command.tag;
    if (!f.raw) {
        m_lastFrames[f.client] = f.frame;
    }
    m_inFlight = std::move(f);
    ActivePort().Write(m_inFlight->frame.data(), m_inFlight->frame.size());
    // A frame to address 0 goes to every unit and none answers.
    const bool broadcast =
        !m_inFlight->raw && m_inFlight->frame.size() > 3 && m_inFlight->frame[3] == 0;
    m_ownTimers.SetTimer(AnswerWindowTimerId, broadcast ? 0 : ClientAnswerWindowMs);
}

void ServiceWall::EndClientFrame() {
    m_ownTimers.KillTimer(AnswerWindowTimerId);
    InFlight f = std::move(*m_inFlight);
    m_inFlight.reset();
    if (f.raw && f.rawDone) {
        CommandResult r;
        r.accepted = true;
        r.tag = f.tag;
        const auto frames = wall::FindFrames(f.received.data(), f.received.size());
        r.text = "RAW: " + std::to_string(frames.size()) + " answer frame" +
                 (frames.size() == 1 ? "" : "s");
        f.rawDone(r, f.received);
    }
    std::weak_ptr<bool> alive = m_alive;
    m_owner.Post([this, alive] {
        if (!alive.expired()) {
            Pump();
        }
    });
}

void ServiceWall::RouteAnswer(const std::vector<uint8_t>& answer) {
    if (m_inFlight && !m_inFlight->raw && AnswerMatches(m_inFlight->frame, answer)) {
        if (const auto c = m_clients.find(m_inFlight->client); c != m_clients.end()) {
            c->second(answer.data(), answer.size());
        }
        EndClientFrame();
        return;
    }
    // A late answer to an earlier frame goes to the client that sent it.
    for (const auto& [client, frame] : m_lastFrames) {
        if (AnswerMatches(frame, answer)) {
            if (const auto c = m_clients.find(client); c != m_clients.end()) {
                c->second(answer.data(), answer.size());
            }
            return;
        }
    }
    // Nobody's frame matches (a converter answer, say): the frame on the
    // line is the one it can answer.
    if (m_inFlight && !m_inFlight->raw) {
        if (const auto c = m_clients.find(m_inFlight->client); c != m_clients.end()) {
            c->second(answer.data(), answer.size());
        }
    }
}

void ServiceWall::OnReceived(const uint8_t* bytes, std::size_t count, bool lan) {
    if (m_inFlight) {
        InFlight& f = *m_inFlight;
        const std::size_t before = f.received.size();
        f.received.insert(f.received.end(), bytes, bytes + count);
        if (f.raw) {
            if (!wall::FindFrames(f.received.data(), f.received.size()).empty()) {
                // A little longer for anything that follows the first answer.
                m_ownTimers.SetTimer(AnswerWindowTimerId, 100);
            }
            return;
        }
        (void)before;
        const auto frames = wall::FindFrames(f.received.data(), f.received.size());
        if (frames.empty()) {
            return;
        }
        for (const auto& answer : frames) {
            RouteAnswer(answer);
            if (!m_inFlight) {
                break;
            }
        }
        if (m_inFlight) {
            m_inFlight->received.clear();
        }
        return;
    }
    if (m_running) {
        m_session.Runner().Deliver(bytes, count, lan);
        return;
    }
    // Between senders: a late answer still finds its client.
    for (const auto& answer : wall::FindFrames(bytes, count)) {
        RouteAnswer(answer);
    }
}

void ServiceWall::OnOwnTimer(int id) {
    if (id == PowerTimerId) {
        m_power.OnTimer(id);
        return;
    }
    if (id == PollTimerId) {
        QueueReadBack();
        m_ownTimers.SetTimer(PollTimerId, m_entry.pollSeconds * 1000);
        Pump();
        return;
    }
    if (id == ReopenTimerId) {
        m_say("link: opening again");
        Reopen();
        return;
    }
    if (id == AnswerWindowTimerId && m_inFlight) {
        EndClientFrame();
        return;
    }
}

// --- the power timer -------------------------------------------------------

bool ServiceWall::TimerSend(uint8_t code) {
    const char* what = code == PowerOnCommand ? "ON" : "OFF";
    if (!m_linkUp || m_timerCommandQueued) {
        // Refused: the timer tries again within the entry's minute.
        return false;
    }
    m_timerCommandQueued = true;
    m_say(std::string("timer: power ") + what + " fires");
    LineJob job;
    job.kind = LineJob::Kind::Command;
    job.command.kind = WallCommand::Kind::Power;
    job.command.on = code == PowerOnCommand;
    job.command.targets.kind = Targets::Kind::All;
    job.command.tag = "timer";
    job.done = [this](const CommandResult& r) {
        m_timerCommandQueued = false;
        m_say("timer: " + r.text);
    };
    // The schedule goes before what waits: its minute is short.
    m_queue.push_front(std::move(job));
    Pump();
    return true;
}

} // namespace novu::service
