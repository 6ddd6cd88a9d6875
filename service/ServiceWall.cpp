/*
 * Shares one wall's line between service commands, raw frames and frames from outside clients, one
 * job at a time. Jobs wait in a queue; Pump starts the next when the line is idle and the link is
 * up. Commands become a plan of engine jobs that StartPlanJob and Advance step through and
 * FinishCommand turns into a result, while raw and client frames go straight to the port and wait
 * out an answer window. Received bytes go to whichever of the two holds the line. Losing the link
 * ends the job on the line, refuses the queue and sets a timer to open again.
 */
#include "service/ServiceWall.h"

#include <QDateTime>

#include <algorithm>

#include "engine/DisplayCommands.h"
#include "engine/GridLayout.h"
#include "engine/LinkStatus.h"
#include "protocol/StatusAnswer.h"
#include "tools/cli/CliCommands.h"
#include "tools/cli/CliReport.h"

namespace novu::service {

namespace {

// The wall's own timers, apart from the engine's.
constexpr int ReopenTimerId = 101;
// Runs while a client's or a raw frame holds the line; when it fires, the line is given up whether
// or not an answer came.
constexpr int AnswerWindowTimerId = 102;
// A command the engine has not ended by then has hung; the line is given back.
constexpr int GuardTimerId = 103;

// A second code accepted in an answer to a status request, besides the request's own.
constexpr uint8_t StatusAltCode = 0x67;

// Numbers start at 1 and are not reused, so a wall built anew after a reload can be told from the
// one before it, even at the same address or index.
uint64_t NextGeneration() {
    static uint64_t next = 1; // walls are made on the loop's thread only
    return next++;
}

int64_t NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

const char* InputWord(int input) {
    switch (input) {
    case InputDvi1:
        return "dvi";
    case InputDvi2:
        return "pc";
    default:
        return "video";
    }
}

// Empty for an unknown word, the empty string included. StartCommand refuses on that before a job
// runs, which is why StartPlanJob can dereference the result for a group's input without a check.
std::optional<int> InputOf(const std::string& word) {
    if (word == "dvi") {
        return InputDvi1;
    }
    if (word == "pc") {
        return InputDvi2;
    }
    if (word == "video") {
        return InputVideo;
    }
    return std::nullopt;
}

std::string Joined(const std::vector<int>& units) {
    std::string text;
    for (const int u : units) {
        text += (text.empty() ? "" : ",") + std::to_string(u);
    }
    return text;
}

} // namespace

// Pairs an answer with a frame by the code in byte 1 and the unit address in byte 3. A frame with
// 0x20 and 5 there is matched by an answer with 0x20 and 5, not by one from unit 6. The size
// checks come first so that both bytes can be read.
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
      m_links(m_s, m_watcher, m_owner, nullptr, log) {
    m_engine.SetLog(log);
    m_timers.SetHandler([this](int id) {
        // A tick may be the engine's last for the current job, when a silent unit has used up its
        // retries. Advance then sees the timers idle and moves on.
        m_engine.OnEngineTimer(id);
        Advance();
    });
    m_ownTimers.SetHandler([this](int id) { OnOwnTimer(id); });
    m_sink = [this](cli::Direction d, const uint8_t* bytes, std::size_t count) {
        Trace(d == cli::Direction::Sent ? "out" : "in", bytes, count);
    };

    LinkSession::Handlers handlers;
    handlers.lanData = [this](const uint8_t* area, std::size_t count) {
        OnReceived(area, count, true);
    };
    handlers.serialData = [this](ReceiveRing& ring) {
        uint8_t batch[SerialBatchSize];
        const std::size_t count = ring.Drain(batch, sizeof batch);
        if (count > 0) {
            OnReceived(batch, count, false);
        }
    };
    handlers.status = [this](const LinkStatus& status) { OnStatus(status); };
    handlers.buffFull = [this](const std::string& text) {
        m_say(text);
        m_links.AcknowledgeBuffFull();
    };
    handlers.serialError = [this](const std::string& text) { m_say(text); };
    m_links.SetHandlers(std::move(handlers));

    m_ui.onAnswered = [this](int unit) { NoteAnswer(unit); };
    // A unit that gave no answer is marked in its view and in the running command. An outcome
    // already settled stays as it is, so silence after an answer does not undo the answer within
    // the same job.
    m_ui.onSilent = [this](int unit, uint8_t) {
        UnitView& view = m_units[unit];
        view.id = unit;
        view.silent = true;
        if (cli::TargetOutcome* t = FindTarget(unit)) {
            if (t->state == cli::TargetOutcome::State::NotReached) {
                Settle(*t, cli::TargetOutcome::State::Silent);
            }
        }
        WallEvent e;
        e.kind = WallEvent::Kind::UnitSilent;
        e.unit = unit;
        Emit(e);
    };
    m_ui.onBox = [this](const std::string& text) {
        if (m_running) {
            m_running->boxes.push_back(text);
        }
    };
    // Every unit of the wall has a view from the start, before it is first heard: a wall of 3
    // columns and 2 rows lists units 1 to 6.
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
    // Listeners and link handlers go before the links are closed. Otherwise closing could report a
    // status, and OnStatus would emit events and set a reopen timer on a wall that is being
    // destroyed.
    m_listeners.clear();
    m_links.SetHandlers({});
    m_engine.AbandonCommand();
    m_links.CloseSerial();
    m_links.ReleaseLan();
}

// Retries and delay left out of the entry keep the defaults that RunSettings itself starts with.
cli::RunSettings ServiceWall::Settings() const {
    cli::RunSettings r;
    r.link = m_entry.link == WallEntry::Link::Lan ? cli::RunSettings::LinkKind::Lan
                                                  : cli::RunSettings::LinkKind::Serial;
    r.host = m_entry.host;
    r.port = m_entry.port;
    r.portName = m_entry.device;
    r.columns = m_entry.columns;
    r.rows = m_entry.rows;
    r.retries = m_entry.retries.value_or(r.retries);
    r.delay = m_entry.delay.value_or(r.delay);
    return r;
}

// The power schedule starts whether or not the link came up; an entry that falls due without a
// link is turned down by TimerSend. Stored times that do not parse are left out.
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

// Closes what was open before opening again, as this also runs from the reopen timer. Connected in
// the shared state is set here, but the queue goes by m_linkUp, which OnStatus sets once the link
// reports itself.
void ServiceWall::Reopen() {
    if (m_entry.link == WallEntry::Link::Lan) {
        m_links.ReleaseLan();
        m_s.IPaddress = m_entry.host;
        m_s.LanPort = m_entry.port;
        m_s.ComPort = 0;
        m_s.LanMode = 1;
        m_links.OpenLan();
        m_s.Connected = 1;
        return;
    }
    m_links.CloseSerial();
    if (m_links.OpenSerial(m_entry.device)) {
        m_s.LanMode = 0;
        m_s.Connected = 1;
    } else {
        const CSerialLink& serial = m_links.Serial();
        // Only a port locked by a known process gets this message, since it names the holder.
        if (serial.OpenError() == EBUSY && serial.LockHolder() > 0) {
            m_say("the serial port " + m_entry.device + " is in use by " +
                  LockHolderText(serial.LockHolder()));
        }
    }
}

// Takes the link's phases to up or down. Down ends the work on the line, tells the listeners, sets
// the reopen timer and empties the queue; phases in between change nothing.
void ServiceWall::OnStatus(const LinkStatus& status) {
    switch (status.phase) {
    case LinkPhase::Connected:
    case LinkPhase::SerialOpen:
        m_linkUp = true;
        m_reopenMs = ReopenFirstMs;
        m_say("link: " + LinkStatusText(status));
        SetLink(WallLink::Connected);
        Pump();
        return;
    case LinkPhase::Lost:
    case LinkPhase::SerialHungUp:
    case LinkPhase::NoPeer:
    case LinkPhase::SerialFailed: {
        const bool wasUp = m_linkUp;
        // Cleared before anything is ended below: the callbacks run there may submit again, and
        // with the link marked down those jobs are refused at once instead of being queued or
        // started.
        m_linkUp = false;
        m_say("link: " + LinkStatusText(status));
        // A command on the line has no one left to answer it: it ends now,
        // its unreached units reported as such, and the line is free.
        if (m_running) {
            m_engine.OnLinkClosed();
            m_engine.AbandonCommand();
            FinishCommand();
        }
        if (m_inFlight) {
            EndClientFrame();
        }
        // A wall that has been connected stays Lost through failed attempts to reopen; one not yet
        // connected shows NoPeer.
        SetLink(wasUp || m_link == WallLink::Lost ? WallLink::Lost : WallLink::NoPeer);
        m_ownTimers.SetTimer(ReopenTimerId, m_reopenMs);
        // The wait doubles with each failure up to ReopenMostMs: the first value, then twice, then
        // four times that. A connection sets it back to ReopenFirstMs.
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
    // Repeated failures while reopening are reported to listeners once. Connected is sent each
    // time, even if the state was already Connected.
    if (link == m_link && link != WallLink::Connected) {
        return;
    }
    m_link = link;
    WallEvent e;
    e.kind = WallEvent::Kind::Link;
    e.link = link;
    e.text = LinkStatusText(m_links.Status());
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
    // This runs for each chunk in both directions, so the hex text is not built when nobody
    // listens.
    if (m_listeners.empty()) {
        return;
    }
    WallEvent e;
    e.kind = WallEvent::Kind::Traffic;
    e.text = std::string(way) + " " + cli::HexText(bytes, count);
    Emit(e);
}

// Client and raw frames are written here directly, past the engine.
ILink& ServiceWall::ActivePort() {
    return m_entry.link == WallEntry::Link::Lan ? static_cast<ILink&>(m_lanOut) : m_serialOut;
}

// The callback may run before Submit returns: when the link is down, or when the line is free and
// the command is refused as it starts. Callers must have their own records in place first.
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

// Client frames carry no tag and are passed over. Unknown stands both for a tag that was not
// submitted and for one whose job has ended.
ServiceWall::JobState ServiceWall::StateOf(const std::string& tag) const {
    if ((m_running && m_running->job.command.tag == tag) ||
        (m_inFlight && m_inFlight->raw && m_inFlight->tag == tag)) {
        return JobState::OnLine;
    }
    for (const LineJob& job : m_queue) {
        if (job.kind != LineJob::Kind::Client && job.command.tag == tag) {
            return JobState::Queued;
        }
    }
    return JobState::Unknown;
}

// A waiting job is refused as cancelled; a running command is cut short and ends with the outcomes
// it has so far, units not yet heard counting as not reached. A raw frame already on the line is
// left to its window, and the result is false.
bool ServiceWall::Cancel(const std::string& tag) {
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->kind != LineJob::Kind::Client && it->command.tag == tag) {
            const LineJob job = std::move(*it);
            // Taken out of the queue before Refuse runs the callback, because that callback may
            // submit or cancel and so change the queue.
            m_queue.erase(it);
            Refuse(job, "cancelled");
            return true;
        }
    }
    if (m_running && m_running->job.command.tag == tag) {
        m_engine.AbandonCommand();
        FinishCommand();
        return true;
    }
    return false;
}

void ServiceWall::SubmitRaw(std::vector<uint8_t> bytes, std::string tag,
                            std::function<void(const CommandResult&, std::vector<uint8_t>)> done) {
    LineJob job;
    job.kind = LineJob::Kind::Raw;
    job.frame = std::move(bytes);
    // The tag is kept in the command part of the job, where StateOf, Cancel and Refuse look for
    // it.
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

// Frames wait in the same queue as commands, so one that arrives during a command goes out after
// it. Each frame is a job of its own, and another sender's job may come between two frames of one
// client.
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

// A client's frame has neither callback, so refusing it simply drops it and the client hears
// silence.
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

// Loops because a command can be refused as it starts, which leaves the line idle. On a wall of 4
// units a command for unit 9 is refused and the next job starts within the same call.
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
}

// --- commands through the engine -------------------------------------------

void ServiceWall::StartCommand(LineJob job) {
    // This refers into job, so each refusal and each use of c has to come before job is moved into
    // the running record below.
    const WallCommand& c = job.command;
    const int n = m_entry.columns * m_entry.rows;
    std::vector<std::string> args;
    switch (c.targets.kind) {
    case Targets::Kind::Units: {
        if (c.targets.units.empty()) {
            Refuse(job, "no unit given");
            return;
        }
        // Units count from 1: on a wall of 3 by 2, units 1 to 6 pass, and 0 or 7 refuses the whole
        // command rather than just that unit.
        for (const int u : c.targets.units) {
            if (u < 1 || u > n) {
                Refuse(job, "unit " + std::to_string(u) + " is not on the wall");
                return;
            }
        }
        // Units 2 and 5 become the words --unit 2,5.
        args = {"--unit", Joined(c.targets.units)};
        break;
    }
    case Targets::Kind::All:
        args = {"--all"};
        break;
    case Targets::Kind::Broadcast:
        args = {"--broadcast"};
        break;
    }
    cli::Plan plan;
    // Stays Ack for a design, so its answers are counted but not turned into JSON.
    cli::Reading reading = cli::Reading::Ack;
    const cli::RunSettings settings = Settings();
    switch (c.kind) {
    case WallCommand::Kind::Power:
    case WallCommand::Kind::Input:
    case WallCommand::Kind::Picture:
    case WallCommand::Kind::Status: {
        if (c.kind == WallCommand::Kind::Picture) {
            args.push_back("picture");
            // With a setting the words become, for example, picture set brightness 40; without
            // one, picture stands alone.
            if (!c.setting.empty()) {
                args.insert(args.end(), {"set", c.setting, std::to_string(c.value)});
            }
        } else if (c.kind == WallCommand::Kind::Power) {
            args.insert(args.end(), {"power", c.on ? "on" : "off"});
        } else if (c.kind == WallCommand::Kind::Input) {
            if (!InputOf(c.input)) {
                Refuse(job, "input must be dvi, pc or video, not '" + c.input + "'");
                return;
            }
            args.insert(args.end(), {"input", c.input});
        } else {
            args.push_back("status");
        }
        // novu-cli's own words and plans: what a command means on the wall
        // is decided in one place.
        const cli::Parsed parsed = cli::ParseArguments(args);
        if (parsed.outcome != cli::ParseOutcome::Run) {
            // The parser's text may run over several lines; the first is enough for a refusal.
            Refuse(job, parsed.text.substr(0, parsed.text.find('\n')));
            return;
        }
        plan = cli::BuildPlan(parsed.request, settings);
        reading = parsed.request.command.reading;
        if (!plan.error.empty()) {
            Refuse(job, plan.error);
            return;
        }
        break;
    }
    case WallCommand::Kind::Design: {
        if (c.targets.kind == Targets::Kind::Units) {
            Refuse(job, "a design is for the whole wall (all or broadcast)");
            return;
        }
        const auto input = InputOf(c.input.empty() ? "dvi" : c.input);
        if (!input) {
            Refuse(job, "input must be dvi, pc or video, not '" + c.input + "'");
            return;
        }
        // First the whole wall single units on the design's input, as PLAY
        // leaves it; then each group in a layout command of its own, as the
        // console sends one drag after another (a layout command carries
        // the units of the group made last).
        cli::Job play;
        play.entry = cli::Job::Entry::Play;
        play.mode = c.targets.kind == Targets::Kind::All ? ModeAllUnits : ModeBroadcast;
        play.input = *input;
        std::vector<cli::Job> layouts;
        for (const DesignGroup& g : c.groups) {
            cli::Job layout = play;
            layout.entry = cli::Job::Entry::UnitInput; // marks the design's layout below
            layout.code = LayoutCommand;
            layout.unit = int(layouts.size()); // the group's place in the design
            const auto gi = InputOf(g.input);
            const int columns = m_entry.columns;
            // Unit numbers become rows and columns counted from 0. With 4 columns, group 2..7 has
            // left 1, top 0, right 2 and bottom 1, so it covers units 2, 3, 6 and 7. Group 4..5
            // gives left 3 and right 0 and is refused.
            const int left = (g.firstUnit - 1) % columns, top = (g.firstUnit - 1) / columns;
            const int right = (g.lastUnit - 1) % columns, bottom = (g.lastUnit - 1) / columns;
            if (g.firstUnit < 1 || g.lastUnit > n || right < left || bottom < top || !gi) {
                Refuse(job, "group " + std::to_string(g.firstUnit) + ".." +
                                std::to_string(g.lastUnit) + " " + g.input +
                                " is not a rectangle of this wall from top left to bottom right");
                return;
            }
            // A broadcast has no targets, as no unit answers it; the loop then adds nothing.
            for (int row = top; row <= bottom && c.targets.kind == Targets::Kind::All; ++row) {
                for (int col = left; col <= right; ++col) {
                    layout.targets.push_back({row * columns + col + 1, -1});
                }
            }
            layouts.push_back(std::move(layout));
        }
        if (c.targets.kind == Targets::Kind::All) {
            for (int id = 1; id <= n; ++id) {
                play.targets.push_back({id, -1});
            }
        }
        plan.broadcast = c.targets.kind == Targets::Kind::Broadcast;
        // PLAY has to come first, since each group is made on the grid it lays out. The targets
        // are joined in the order of the jobs, and StartPlanJob relies on that to find each job's
        // share: a 2 by 2 wall with group 1..2 gives 1, 2, 3, 4, 1, 2.
        layouts.insert(layouts.begin(), std::move(play));
        for (cli::Job& j : layouts) {
            plan.targets.insert(plan.targets.end(), j.targets.begin(), j.targets.end());
            plan.jobs.push_back(std::move(j));
        }
        break;
    }
    }

    Running r;
    r.job = std::move(job);
    r.plan = std::move(plan);
    r.reading = reading;
    // One outcome for each planned target, in the same order, so that an index means the same in
    // both lists. NotReached is the state until an answer or silence settles it.
    for (const cli::Target& t : r.plan.targets) {
        r.targets.push_back({t, cli::TargetOutcome::State::NotReached, {}});
    }
    m_running = std::move(r);
    WallEvent e;
    e.kind = WallEvent::Kind::CommandStarted;
    e.tag = m_running->job.command.tag;
    // The command's words, without the addressing: "power on", "picture set brightness 40".
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--unit") {
            // Steps over the unit list that follows --unit, which does not start with dashes
            // itself.
            ++i;
        } else if (args[i].rfind("--", 0) != 0) {
            e.text += (e.text.empty() ? "" : " ") + args[i];
        }
    }
    if (e.text.empty()) {
        e.text = "design";
    }
    // Sent before the first job starts, because a short command can end inside StartPlanJob and
    // its CommandEnded must come second.
    Emit(e);
    StartPlanJob();
}

// Starts the plan's next job, or finishes the command when none is left. As next is raised on the
// way, the job on the line is the one at next - 1.
void ServiceWall::StartPlanJob() {
    Running& r = *m_running;
    if (r.next >= r.plan.jobs.size()) {
        FinishCommand();
        return;
    }
    if (r.next > 0) {
        // Moves to the current job's share of the outcomes. With 4 targets for PLAY and 2 for the
        // first group, first goes from 0 to 4 and then, for a second group, to 6.
        r.first += r.plan.jobs[r.next - 1].targets.size();
    }
    const cli::Job& job = r.plan.jobs[r.next++];
    const cli::RunSettings settings = Settings();
    // Noted before the engine is called, so that Advance can tell a refused job from one that ran
    // to its end.
    r.refusalsBefore = m_engine.Refusals();
    cli::PrepareJob(job, m_s, settings);
    m_ui.input = job.input;
    // Allows each target all its retries, then 10 seconds more. 6 targets with 3 retries and a
    // delay of 200 get 6 * 3 * 440 + 10000 = 17920 ms, the delay counting as at least 400. A
    // broadcast has no targets and counts as one. The time is set anew for each job.
    m_ownTimers.SetTimer(GuardTimerId, std::max<int>(1, int(job.targets.size())) *
                                               settings.retries *
                                               (std::max(settings.delay, 400) + 40) +
                                           10000);
    if (r.job.command.kind == WallCommand::Kind::Design &&
        job.entry == cli::Job::Entry::UnitInput) {
        // This job's group, on the grid PLAY has laid out and the groups
        // before it have changed.
        const DesignGroup& g = r.job.command.groups[std::size_t(job.unit)];
        const DisplayRecord& a = m_s.Displays[std::size_t(g.firstUnit)];
        const DisplayRecord& b = m_s.Displays[std::size_t(g.lastUnit)];
        // From the first unit's top left to the last unit's bottom right, drawn in by 1 so that
        // the edges lie inside the cells and not on their borders. Cells 0,0,100,80 and
        // 100,80,200,160 give 1,1,199,159.
        const Rect area{a.CellLeft + 1, a.CellTop + 1, b.CellRight - 1, b.CellBottom - 1};
        // Emptied so that CreateGroup does not start with the units of the group before.
        m_s.GroupIdList.fill(0);
        if (!CreateGroup(m_s, area, *InputOf(g.input))) {
            r.boxes.push_back("units " + std::to_string(g.firstUnit) + ".." +
                              std::to_string(g.lastUnit) + " make no group");
            // A group that cannot be made ends the design here. The units of this and later groups
            // stay unsettled and are reported as not reached.
            m_running->next = m_running->plan.jobs.size();
            FinishCommand();
            return;
        }
        m_s.LayoutRefresh = 1;
        m_engine.ProtocolFunc(LayoutCommand);
    } else {
        switch (job.entry) {
        case cli::Job::Entry::Play:
            PlayPrepare(m_s, settings.columns, settings.rows, job.input);
            m_engine.ProtocolFunc(PlayCommand);
            break;
        // Here a unit's input is changed outside a design: the grid is reset and a group is made
        // of that one cell, so the same layout command serves both cases.
        case cli::Job::Entry::UnitInput: {
            GridReset(m_s, settings.columns, settings.rows, job.input);
            const DisplayRecord& d = m_s.Displays[std::size_t(job.unit)];
            const Rect cell{d.CellLeft + 1, d.CellTop + 1, d.CellRight - 1, d.CellBottom - 1};
            CreateGroup(m_s, cell, job.input);
            m_s.LayoutRefresh = 1;
            m_engine.ProtocolFunc(LayoutCommand);
            break;
        }
        default:
            m_engine.ProtocolFunc(job.code);
            break;
        }
    }
    // If the engine left no timer running, the job is already over, and Advance goes on to the
    // next job or ends the command from here.
    Advance();
}

// Searches only the current job's share of the outcomes, since a design can list a unit twice.
// With targets 1, 2, 3, 4, 1, 2 and the group's job on the line, unit 1 is found at index 4, not
// 0. Returns null when no job is on the line or the unit is not among its targets.
cli::TargetOutcome* ServiceWall::FindTarget(int unit) {
    if (!m_running || m_running->next == 0) {
        return nullptr;
    }
    Running& r = *m_running;
    const std::size_t count = r.plan.jobs[r.next - 1].targets.size();
    for (std::size_t i = r.first; i < r.first + count && i < r.targets.size(); ++i) {
        if (r.targets[i].target.unit == unit && r.targets[i].target.channel < 0) {
            return &r.targets[i];
        }
    }
    return nullptr;
}

void ServiceWall::Settle(cli::TargetOutcome& t, cli::TargetOutcome::State state) {
    t.state = state;
}

// Brings the unit's view up to date from two sources: what the answered command set, then, if the
// frame is a status that decodes, what the unit itself reports, which wins. The frame is read from
// the shared receive buffer, so this must run while that still holds the answer.
void ServiceWall::NoteAnswer(int unit) {
    UnitView& view = m_units[unit];
    view.id = unit;
    view.silent = false;
    view.lastHeardMs = NowMs();
    const std::span<const uint8_t> frame(m_s.RxFrame.data(), m_s.RxFrame.size());
    if (m_running && m_running->next > 0) {
        const cli::Job& job = m_running->plan.jobs[m_running->next - 1];
        if (job.code == Lcd::PowerOn || job.code == Lcd::PowerOff) {
            view.power = job.code == Lcd::PowerOn;
        } else if (m_running->job.command.kind == WallCommand::Kind::Design &&
                   job.entry == cli::Job::Entry::UnitInput) {
            // A design's unit shows its group's input, which the grid holds.
            view.input = InputWord(m_s.Displays[std::size_t(unit)].State);
        } else if (job.entry == cli::Job::Entry::Play || job.entry == cli::Job::Entry::UnitInput) {
            view.input = InputWord(job.input);
        }
    }
    if (IsStatusFrame(frame) && DecodeStatus(frame).verdict == StatusVerdict::Decoded) {
        view.power = frame[5] != 0;
        // Other codes leave the input as it was last known.
        switch (frame[6]) {
        case 11:
            view.input = "dvi";
            break;
        case 12:
            view.input = "pc";
            break;
        case 2:
            view.input = "video";
            break;
        default:
            break;
        }
        const uint8_t t = frame[13];
        if (t != 0xFF) {
            // Values up to 0x7F are degrees as they stand, higher ones count down from 0xFF: 0x19
            // is 25, 0xFA is -(0xFF - 0xFA) = -5. 0xFF itself keeps the earlier reading.
            view.temperatureCelsius = t <= 0x7F ? int(t) : -int(0xFF - t);
        }
    }
    if (cli::TargetOutcome* t = FindTarget(unit)) {
        if (t->state == cli::TargetOutcome::State::NotReached) {
            // Byte 2 holds a length to which 5 is added: 9 gives a frame of 14 bytes. The cap
            // keeps a wrong length byte from reading past the buffer.
            const std::size_t len =
                std::min<std::size_t>(std::size_t(m_s.RxFrame[2]) + 5, RxFrameSize);
            t->answer.assign(m_s.RxFrame.begin(), m_s.RxFrame.begin() + long(len));
            Settle(*t, cli::TargetOutcome::State::Answered);
        }
    }
    WallEvent e;
    e.kind = WallEvent::Kind::UnitAnswered;
    e.unit = unit;
    Emit(e);
}

// The engine gives no signal of its own at the end of a job; an idle timer set is taken as the
// end. That is why this is called after each engine timer, after received bytes and after a job's
// start. While a timer runs it does nothing.
void ServiceWall::Advance() {
    if (!m_running || !m_timers.Idle()) {
        return;
    }
    Running& r = *m_running;
    if (r.next > 0 && m_engine.Refusals() == r.refusalsBefore) {
        // The engine ran the command to its end: a unit it never reported
        // stayed silent through every retry.
        const std::size_t count = r.plan.jobs[r.next - 1].targets.size();
        for (std::size_t i = r.first; i < r.first + count && i < r.targets.size(); ++i) {
            if (r.targets[i].state == cli::TargetOutcome::State::NotReached) {
                Settle(r.targets[i], cli::TargetOutcome::State::Silent);
            }
        }
    } else if (r.next > 0) {
        r.boxes.push_back("the engine refused the command");
        // After a refusal the remaining jobs are skipped, so StartPlanJob finishes the command,
        // and targets not yet settled stay not reached.
        r.next = r.plan.jobs.size();
    }
    StartPlanJob();
}

// Needs a running command. It serves the normal end as well as an early one by Cancel, a lost link
// or the guard timer, so it must cope with outcomes that are still open.
void ServiceWall::FinishCommand() {
    m_ownTimers.KillTimer(GuardTimerId);
    // Moved out and cleared before the callbacks below, because one of them may submit a command
    // that starts at once and fills m_running again.
    Running r = std::move(*m_running);
    m_running.reset();
    CommandResult result;
    result.accepted = true;
    result.tag = r.job.command.tag;
    // A unit addressed twice (a design's PLAY, then its group) counts once:
    // silent if it was silent to either, reached only if it was reached both times.
    std::map<int, cli::TargetOutcome> byUnit;
    std::vector<int> order;
    for (const cli::TargetOutcome& t : r.targets) {
        const auto [it, fresh] = byUnit.emplace(t.target.unit, t);
        if (fresh) {
            order.push_back(t.target.unit);
            continue;
        }
        const auto rank = [](cli::TargetOutcome::State s) {
            return s == cli::TargetOutcome::State::Silent       ? 2
                   : s == cli::TargetOutcome::State::NotReached ? 1
                                                                : 0;
        };
        // The worse state wins. A unit that answered PLAY (0) but was silent to its group (2) ends
        // as silent; the other way round it stays silent.
        if (rank(t.state) > rank(it->second.state)) {
            it->second.state = t.state;
        }
        if (!t.answer.empty()) {
            it->second.answer = t.answer;
        }
    }
    for (const int unit : order) {
        const cli::TargetOutcome& t = byUnit[unit];
        switch (t.state) {
        case cli::TargetOutcome::State::Answered:
            result.answered.push_back(t.target.unit);
            if (r.reading != cli::Reading::Ack) {
                // An answer that yields no JSON adds no entry, but the unit still counts as
                // answered.
                if (std::string json = cli::AnswerJson(r.reading, t.answer); !json.empty()) {
                    result.answers.push_back({t.target.unit, std::move(json)});
                }
            }
            break;
        case cli::TargetOutcome::State::Silent:
            result.silent.push_back(t.target.unit);
            break;
        case cli::TargetOutcome::State::NotReached:
            result.notReached.push_back(t.target.unit);
            break;
        }
    }
    std::string what;
    const WallCommand& c = r.job.command;
    switch (c.kind) {
    case WallCommand::Kind::Power:
        what = c.on ? "ON" : "OFF";
        break;
    case WallCommand::Kind::Input:
        what = "INPUT " + c.input;
        break;
    case WallCommand::Kind::Status:
        what = "STATUS";
        break;
    case WallCommand::Kind::Design:
        what = "DESIGN";
        break;
    case WallCommand::Kind::Picture:
        what = c.setting.empty() ? "PICTURE" : "PICTURE " + c.setting;
        break;
    }
    // With no targets, a count would read 0 of 0, so a broadcast just says that it was sent.
    if (r.plan.broadcast) {
        result.text = what + ": broadcast sent";
    } else {
        // On a wall of 6 this can read: ON: 4 of 6 answered; 5 silent; 6 not reached.
        result.text = what + ": " + std::to_string(result.answered.size()) + " of " +
                      std::to_string(order.size()) + " answered";
        if (!result.silent.empty()) {
            result.text += "; " + Joined(result.silent) + " silent";
        }
        if (!result.notReached.empty()) {
            result.text += "; " + Joined(result.notReached) + " not reached";
        }
    }
    for (const std::string& box : r.boxes) {
        result.text += "; " + box;
    }
    WallEvent e;
    e.kind = WallEvent::Kind::CommandEnded;
    e.tag = result.tag;
    e.text = result.text;
    e.result = result;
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
    // Raw and client frames share this path. They differ in who hears the answer: a raw frame
    // collects all bytes for its callback, a client's frame has its answer routed to the
    // connection.
    InFlight f;
    f.client = job.client;
    f.frame = std::move(job.frame);
    f.raw = job.kind == LineJob::Kind::Raw;
    f.rawDone = std::move(job.rawDone);
    f.tag = job.command.tag;
    if (!f.raw) {
        // Kept after the frame has left the line, so that RouteAnswer can still place an answer
        // that comes late. Raw frames have no client and are not kept.
        m_lastFrames[f.client] = f.frame;
    }
    m_inFlight = std::move(f);
    ActivePort().Write(m_inFlight->frame.data(), m_inFlight->frame.size());
    // A frame to address 0 goes to every unit and none answers.
    const bool broadcast =
        !m_inFlight->raw && m_inFlight->frame.size() > 3 && m_inFlight->frame[3] == 0;
    // A window of 0 still ends through the timer, not inside this call, so a client's broadcast
    // gives the line back on the next turn of the loop. Raw frames get the full window, whatever
    // their address.
    m_ownTimers.SetTimer(AnswerWindowTimerId, broadcast ? 0 : ClientAnswerWindowMs);
}

// Needs a frame in flight. A client whose frame got no answer is told nothing; a raw sender gets
// its result either way, with a text such as RAW: 0 answer frames and the received bytes as they
// came.
void ServiceWall::EndClientFrame() {
    m_ownTimers.KillTimer(AnswerWindowTimerId);
    InFlight f = std::move(*m_inFlight);
    // Cleared before the callback, so that a raw frame submitted from there can go out at once.
    m_inFlight.reset();
    if (f.raw && f.rawDone) {
        CommandResult r;
        r.accepted = true;
        r.tag = f.tag;
        const auto frames = cli::FindFrames(f.received.data(), f.received.size());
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

// Tries the frame on the line first, then the last frame of each client, then falls back to the
// sender on the line. Only a match with the frame on the line ends its window; after a late or
// unmatched answer it keeps waiting for its own. An answer for a client that has left is dropped,
// but still frees the line.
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

// Bytes belong to whoever holds the line: a raw or client frame first, else the running command
// through the engine, else a client whose answer is late.
void ServiceWall::OnReceived(const uint8_t* bytes, std::size_t count, bool lan) {
    Trace("in", bytes, count);
    if (m_inFlight) {
        InFlight& f = *m_inFlight;
        const std::size_t before = f.received.size();
        // Collected because an answer may arrive split over several reads; frames are looked for
        // in all the bytes so far.
        f.received.insert(f.received.end(), bytes, bytes + count);
        if (f.raw) {
            if (!cli::FindFrames(f.received.data(), f.received.size()).empty()) {
                // A little longer for anything that follows the first answer.
                m_ownTimers.SetTimer(AnswerWindowTimerId, 100);
            }
            return;
        }
        (void)before;
        const auto frames = cli::FindFrames(f.received.data(), f.received.size());
        if (frames.empty()) {
            return;
        }
        for (const auto& answer : frames) {
            RouteAnswer(answer);
            // A match has ended the frame and f refers to nothing any more, so the loop must stop
            // before touching it.
            if (!m_inFlight) {
                break;
            }
        }
        if (m_inFlight) {
            // These frames have been routed but the sender still waits. Without clearing, the next
            // read would find and route them a second time.
            m_inFlight->received.clear();
        }
        return;
    }
    if (m_running) {
        if (lan) {
            m_engine.OnLanData(bytes, count);
        } else {
            m_engine.OnSerialBatch(bytes, count);
        }
        // The bytes may have answered the last unit, in which case no engine timer follows to move
        // the command on.
        Advance();
        return;
    }
    // Between senders: a late answer still finds its client.
    for (const auto& answer : cli::FindFrames(bytes, count)) {
        RouteAnswer(answer);
    }
}

// The checks on m_inFlight and m_running let a tick for work that has ended pass without effect.
void ServiceWall::OnOwnTimer(int id) {
    if (id == PowerTimerId) {
        m_power.OnTimer(id);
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
    if (id == GuardTimerId && m_running) {
        m_say("a command did not end in time; the line is given back");
        // The engine has to drop the command before the line is freed, or it could go on working
        // while the next job is sent.
        m_engine.AbandonCommand();
        FinishCommand();
    }
}

// --- the power timer -------------------------------------------------------

bool ServiceWall::TimerSend(uint8_t code) {
    const char* what = code == PowerOnCommand ? "ON" : "OFF";
    // One timer command at a time: the flag is held until the callback below runs, which happens
    // on refusal as well as at the command's end.
    if (!m_linkUp || m_timerCommandQueued) {
        // Refused: the timer tries again within the entry's minute.
        return false;
    }
    // Set before the job is queued, since Pump may run the callback at once; set afterwards, the
    // flag would stay up and block later entries.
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
    // True means that the command was taken, not that the units have answered; the outcome is
    // reported through the callback.
    return true;
}

} // namespace novu::service
