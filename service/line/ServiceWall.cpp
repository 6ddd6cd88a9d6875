/*
 * Runs one wall: it keeps the link open, puts commands on the line and holds a view of each unit,
 * telling listeners of changes through events. Start opens the link, and OnStatus then drives the
 * rest: a link that comes up starts the polling and pumps the queue, a lost one ends the running
 * command, refuses the waiting ones and sets a timer to reopen. StartCommand parks a job in
 * m_running while the session reports answers and silences, and FinishCommand takes it out,
 * reports the result and posts the next Pump.
 */
#include "service/line/ServiceWall.h"

#include <algorithm>

#include "engine/LinkStatus.h"
#include "protocol/StatusAnswer.h"
#include "service/line/QtWallPlatform.h"
#include "wall/Frames.h"
#include "wall/Results.h"

namespace novu::service {

namespace {

// The wall's own timers, apart from the engine's and the runner's.
constexpr int ReopenTimerId = 101;
// The wall file's poll period: a read-back of every unit.
constexpr int PollTimerId = 104;

// The tag of the service's own reads, for whoever watches the events.
constexpr char ReadBackTag[] = "read-back";

// Counts across all walls of the process from 1, so a wall made anew at the same index still gets
// a number of its own.
uint64_t NextGeneration() {
    static uint64_t next = 1; // walls are made on the loop's thread only
    return next++;
}

} // namespace

ServiceWall::ServiceWall(const WallEntry& entry, int index, Say say, ILog* log)
    : ServiceWall(entry, index, std::move(say), log, nullptr, std::make_unique<QtWallPlatform>()) {}

// Runs the wall on a platform the caller supplies, in place of the Qt one made above.
ServiceWall::ServiceWall(const WallEntry& entry, int index, Say say, ILog* log,
                         const WallPlatform& platform)
    : ServiceWall(entry, index, std::move(say), log, &platform, nullptr) {}

// Both public forms end here with either given or qt set. m_qt must be declared ahead of
// m_platform, because members are initialised in declaration order and m_platform may be made from
// it.
ServiceWall::ServiceWall(const WallEntry& entry, int index, Say say, ILog* log,
                         const WallPlatform* given, std::unique_ptr<QtWallPlatform> qt)
    : m_entry(entry), m_index(index), m_generation(NextGeneration()), m_say(std::move(say)),
      m_qt(std::move(qt)), m_platform(given != nullptr ? *given : m_qt->Platform()),
      m_session({m_dueTimers, m_platform.runnerTimers, m_platform.watcher, m_platform.owner,
                 nullptr, log, &m_line.EnginePort()}) {
    m_platform.ownTimers.SetHandler([this](int id) { OnOwnTimer(id); });
    m_session.SetTraffic([this](wall::Direction d, const uint8_t* bytes, std::size_t count) {
        if (d == wall::Direction::Sent) {
            m_counters.Sent(count);
            // Stamped at each send, so NoteAnswer measures from the last bytes that went out.
            m_sentAtMs = m_platform.lineMs();
            if (m_design.Sent(bytes, count)) {
                DesignChanged();
            }
        } else {
            m_counters.Received(bytes, count);
            if (m_design.Received(bytes, count)) {
                DesignChanged();
            }
        }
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
    m_session.SetHandlers(std::move(handlers));
    // Units are numbered from 1: a wall of 3 columns and 2 rows has units 1 to 6.
    for (int id = 1; id <= m_entry.columns * m_entry.rows; ++id) {
        m_units[id].id = id;
    }
    m_power.SetRowDone([this](PowerRow row) {
        m_say(std::string("timer: the once entries of ") + (row == PowerRow::On ? "ON" : "OFF") +
              " are done");
    });
    WireLine();
}

// Translates the wall file's entry for the wall library. Where the entry leaves out retries or
// delay, the default already in RunSettings stays.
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

void ServiceWall::SetLimits(const WallLimits& limits) {
    m_limits = limits;
    m_line.SetClientQueueLimit(limits.clientFrames);
}

void ServiceWall::Start() {
    m_started = true;
    Reopen();
    StartTimer();
}

// Stops the old schedule first, so with both lists empty the timer simply stays off.
void ServiceWall::StartTimer() {
    m_power.Stop();
    if (m_times.on.empty() && m_times.off.empty()) {
        return;
    }
    PowerSchedule on, off;
    for (const auto& [times, schedule] :
         {std::pair{&m_times.on, &on}, std::pair{&m_times.off, &off}}) {
        for (const std::string& t : *times) {
            // An entry that does not parse is passed over and the others still count.
            if (const auto e = ParseStoredTime(t)) {
                schedule->Add(e->hour, e->minute);
            }
        }
    }
    m_power.Start(on, off, m_times.daily ? TimerMode::Daily : TimerMode::Once);
    m_say("timer: " + TimerText());
}

// Equal times return early, without restarting the timer or sending an event. Before Start, or
// once the wall has ended, the times are just stored; Start picks them up through StartTimer.
void ServiceWall::SetTimes(const PowerTimes& times) {
    if (times == m_times) {
        return;
    }
    m_times = times;
    if (!m_started || !m_endedWhy.empty()) {
        return;
    }
    StartTimer();
    // StartTimer returns without a word when both lists are empty, so that case is said here.
    if (m_times.on.empty() && m_times.off.empty()) {
        m_say("timer: no times left; " + TimerText());
    }
    WallEvent e;
    e.kind = WallEvent::Kind::Schedule;
    e.text = TimerText();
    Emit(e);
}

// The views are updated before the event goes out, so a listener that calls Units() already sees
// the new inputs. A unit for which the design has no input keeps the one it had.
void ServiceWall::DesignChanged() {
    // A unit's layout frame carries its input: what it shows now.
    for (auto& [id, view] : m_units) {
        if (const wall::Input* input = m_design.InputOf(id)) {
            view.input = *input;
        }
    }
    WallEvent e;
    e.kind = WallEvent::Kind::Design;
    e.design = m_design.Groups();
    Emit(e);
}

std::string ServiceWall::TimerText() const {
    return PowerTimerStatusText(m_power);
}

// Used for the first opening and for each later try; how it went is handled in OnStatus.
void ServiceWall::Reopen() {
    if (m_entry.link == WallEntry::Link::Lan) {
        m_session.OpenLan(m_entry.host, m_entry.port);
        return;
    }
    if (!m_session.OpenSerial(m_entry.device)) {
        const CSerialLink& serial = m_session.Links().Serial();
        // Another process holding the port's lock is worth naming, since the user can act on it.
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
        // A repeated report on a link that is already up must not wipe what the units have said
        // since.
        if (!m_linkUp) {
            ForgetUnits();
        }
        m_linkUp = true;
        // A link that came up ends the backoff: the next loss starts again from the shortest wait.
        m_reopenMs = ReopenFirstMs;
        m_say("link: " + LinkStatusText(status));
        SetLink(WallLink::Connected);
        // Zero turns polling off; otherwise the first read-back is queued at once and not after a
        // whole period.
        if (m_entry.pollSeconds > 0) {
            QueueReadBack();
            m_platform.ownTimers.SetTimer(PollTimerId, m_entry.pollSeconds * 1000);
        }
        Pump();
        return;
    case LinkPhase::Lost:
    case LinkPhase::SerialHungUp:
    case LinkPhase::NoPeer:
    case LinkPhase::SerialFailed: {
        // Remembered before the flag is cleared, because the choice between Lost and NoPeer below
        // depends on it.
        const bool wasUp = m_linkUp;
        m_linkUp = false;
        m_say("link: " + LinkStatusText(status));
        // What the units said was said on a link that is gone.
        ForgetUnits();
        m_readBack.clear();
        m_platform.ownTimers.KillTimer(PollTimerId);
        // A command on the line has no one left to answer it: it ends now,
        // its unreached units reported as such, and the line is free. (A
        // link closed for good has ended it already.)
        m_session.Runner().LinkClosed(LinkStatusText(status));
        m_line.Reset();
        // A wall that was once connected stays Lost through failed reopenings; one that never was
        // is NoPeer.
        SetLink(wasUp || m_link == WallLink::Lost ? WallLink::Lost : WallLink::NoPeer);
        // The current wait is used, then doubled for the next try: 1, 2, 4 times ReopenFirstMs and
        // so on, up to ReopenMostMs.
        m_platform.ownTimers.SetTimer(ReopenTimerId, m_reopenMs);
        m_reopenMs = std::min(m_reopenMs * 2, ReopenMostMs);
        // What waits in the queue is refused rather than held for a link
        // that may not come back soon: the sender learns it at once.
        while (!m_queue.empty()) {
            // Taken off the queue before Refuse runs, so code called from there finds the queue
            // consistent. SetLink has already run, so the refusal names the new state.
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
    // A repeated Connected is passed on to listeners, while the other states are announced on
    // change alone.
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
    // Ids count upward and are not reused, so a late Unsubscribe cannot remove someone else's
    // listener.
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
    // Runs for all traffic, so the hex text is not built when nobody listens.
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

// Asks one unit per call, as an ordinary Status command without a done callback. The unit leaves
// the list before the command starts, so a refused read is not repeated until the next
// QueueReadBack.
void ServiceWall::StartReadBack() {
    if (m_readBack.empty()) {
        return;
    }
    LineJob job;
    job.command.kind = WallCommand::Kind::Status;
    job.command.targets.kind = Targets::Kind::Units;
    job.command.targets.units = {m_readBack.front()};
    job.command.tag = ReadBackTag;
    m_readBack.pop_front();
    StartCommand(std::move(job));
}

void ServiceWall::QueueReadBack() {
    for (int id = 1; id <= m_entry.columns * m_entry.rows; ++id) {
        // Units still waiting are not added twice, so polls on a slow line do not pile up: with 3
        // and 4 left of four units, the list becomes 3, 4, 1, 2.
        if (std::find(m_readBack.begin(), m_readBack.end(), id) == m_readBack.end()) {
            m_readBack.push_back(id);
        }
    }
}

// Resets the views to unknown, putting back the id that the fresh UnitView lacks. DesignChanged
// comes last, so its event finds the views already cleared.
void ServiceWall::ForgetUnits() {
    m_counters.LineReset();
    const bool hadDesign = m_design.Forget();
    for (auto& [id, view] : m_units) {
        view = UnitView{};
        view.id = id;
    }
    if (hadDesign) {
        DesignChanged();
    }
}

// --- commands through the engine -------------------------------------------

void ServiceWall::StartCommand(LineJob job) {
    const wall::RunSettings settings = Settings();
    // What the command means on this wall is the wall library's: the
    // service only hands it the typed command.
    wall::Plan plan = wall::PlanFor(job.command, settings);
    // Refused before m_running is set, so there is no running command to clean up.
    if (!plan.error.empty()) {
        Refuse(job, plan.error);
        return;
    }
    Running r;
    r.job = std::move(job);
    // A copy, because the runner takes the plan itself by move below and FinishCommand still needs
    // it for the result.
    r.plan = plan;
    // Must be set before the runner starts, as FinishCommand dereferences it. The job has been
    // moved, so from here on it is read through m_running.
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
    // Negative means nothing was sent yet. Sent at 1000 and answered at 1040 on the line clock
    // counts as 40 ms.
    if (m_sentAtMs >= 0) {
        m_counters.AnswerTime(m_platform.lineMs() - m_sentAtMs);
    }
    UnitView& view = m_units[unit];
    view.id = unit;
    view.lastHeardMs = m_platform.epochMs();
    const SessionState& s = m_session.State();
    // The library function, not this method: it reads the received frame in the light of the
    // running job and fills in the view.
    wall::NoteAnswer(view, m_session.Runner().CurrentJob(),
                     std::span<const uint8_t>(s.RxFrame.data(), s.RxFrame.size()), m_entry.columns);
    WallEvent e;
    e.kind = WallEvent::Kind::UnitAnswered;
    e.unit = unit;
    Emit(e);
}

// Marks the unit silent but leaves its last known values and the time it was last heard.
void ServiceWall::NoteSilent(int unit) {
    UnitView& view = m_units[unit];
    view.id = unit;
    view.silent = true;
    WallEvent e;
    e.kind = WallEvent::Kind::UnitSilent;
    e.unit = unit;
    Emit(e);
}

// Needs m_running set. It is emptied first, so that the sender's callback and the listeners no
// longer find this command running.
void ServiceWall::FinishCommand(const wall::RunOutcome& outcome) {
    Running r = std::move(*m_running);
    m_running.reset();
    // A timeout is said only if neither a lost link nor the wall's own end explains it.
    if (m_cancelling) {
        m_say("a command was cancelled; the line is given back");
    } else if (outcome.timedOut && !outcome.linkLost && m_endedWhy.empty()) {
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
        // Just the value the broadcast touched becomes unknown: power after a power command, input
        // after an input or design command. The read-back is queued for other broadcasts too.
        for (auto& [id, view] : m_units) {
            if (kind == WallCommand::Kind::Power) {
                view.power.reset();
            } else if (kind == WallCommand::Kind::Input || kind == WallCommand::Kind::Design) {
                view.input.reset();
            }
        }
        QueueReadBack();
    }
    // The sender hears the result before the listeners do.
    if (r.job.done) {
        r.job.done(result);
    }
    Emit(e);
    // The line is free: the next sender's turn, after this call has unwound.
    std::weak_ptr<bool> alive = m_alive;
    m_platform.owner.Post([this, alive] {
        if (!alive.expired()) {
            Pump();
        }
    });
}

void ServiceWall::OnOwnTimer(int id) {
    if (id == PowerTimerId) {
        m_power.OnTimer(id);
        return;
    }
    if (id == PollTimerId) {
        QueueReadBack();
        // Set anew at each poll, so the polling goes on until OnStatus kills it with the link.
        m_platform.ownTimers.SetTimer(PollTimerId, m_entry.pollSeconds * 1000);
        Pump();
        return;
    }
    if (id == ReopenTimerId) {
        m_say("link: opening again");
        Reopen();
        return;
    }
    // Ids that are none of the three above belong to the line, if it claims them; others are
    // ignored.
    if (m_line.OwnsTimer(id)) {
        m_line.OnTimer(id);
    }
}

} // namespace novu::service
