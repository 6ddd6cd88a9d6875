/*
 * Moves a plan through a small state machine, one job at a time. NextJob waits for the engine's
 * timers to go quiet, BeginJob hands the job over, Check reads from those timers whether it has
 * ended, and EndJob steps on until Finish hands out the outcome. Reports from the engine settle
 * targets on the way. m_phase decides which events count at a given moment. m_jobIndex and
 * m_jobFirst advance together, which needs the plan's target list to hold the jobs' targets in job
 * order.
 */
#include "wall/Runner.h"

#include <algorithm>
#include <map>

#include "engine/GridLayout.h"
#include "protocol/FrameCodec.h"
#include "wall/Frames.h"

namespace novu::wall {

// Arming a timer that is already armed restarts it in the inner host but leaves one entry in the
// set, so a single firing or kill is enough to make it idle again.
void TrackedTimers::SetTimer(int id, int ms) {
    m_armed.insert(id);
    m_inner.SetTimer(id, ms);
}

void TrackedTimers::KillTimer(int id) {
    m_armed.erase(id);
    m_inner.KillTimer(id);
}

void TrackedTimers::SetHandler(std::function<void(int)> handler) {
    m_handler = std::move(handler);
    // The id is dropped before the handler runs, because the handler may arm the same timer again;
    // dropped afterwards, the new entry would be lost and Idle() would be true with a timer still
    // pending.
    m_inner.SetHandler([this](int id) {
        m_armed.erase(id); // one-shot: it is no longer armed when it fires
        if (m_handler) {
            m_handler(id);
        }
    });
}

namespace {

// A layout big enough for cells of some size on every wall up to 15 x 15.
constexpr Rect VirtualGrid{0, 0, 600, 450};

constexpr int RawTailMs = 100;
// Upper limit on waiting for the engine's timers after a raw send; the job ends sooner if they are
// already idle.
constexpr int RawDrainMs = 1000;

} // namespace

// Example: 12 targets, 3 retries and a delay of 500 give 36 * 540 + 10000 = 29440 ms. A job
// without targets counts as one, and a delay below 400 is taken as 400.
int JobBoundMs(const Job& job, const RunSettings& settings) {
    const int transmissions = std::max<int>(1, int(job.targets.size())) * settings.retries;
    return transmissions * (std::max(settings.delay, 400) + 40) + 10000;
}

// Claims the handler of the runner's own timers only. Whoever owns the engine's timers has to call
// EngineTicked after each of their expiries, or a waiting run only moves on by its time limits.
JobRunner::JobRunner(SessionState& s, ProtocolEngine& engine, TrackedTimers& engineTimers,
                     HeadlessConsole& console, ITimerHost& ownTimers)
    : m_s(s), m_engine(engine), m_timers(engineTimers), m_console(console), m_own(ownTimers) {
    m_s.GridRect = VirtualGrid;
    m_own.SetHandler([this](int id) { OnOwnTimer(id); });
}

// The pointer leads into m_plan, so it must not be kept past the next Start, which replaces the
// plan.
const Job* JobRunner::CurrentJob() const {
    if (m_phase == Phase::Idle || m_phase == Phase::WaitingForEngine ||
        m_jobIndex >= m_plan.jobs.size()) {
        return nullptr;
    }
    return &m_plan.jobs[m_jobIndex];
}

// Expects no run in progress: the plan, the outcome and done are replaced without finishing what
// was there.
void JobRunner::Start(Plan plan, const RunSettings& settings, Options options, Done done) {
    m_plan = std::move(plan);
    m_settings = settings;
    m_options = options;
    m_done = std::move(done);
    m_out = RunOutcome{};
    // Targets start as NotReached, so a run that ends early needs no extra step to report those it
    // never got to.
    for (const Target& t : m_plan.targets) {
        m_out.targets.push_back({t, TargetOutcome::State::NotReached, {}});
    }
    m_jobIndex = 0;
    m_jobFirst = 0;
    m_settled = 0;
    // The phase has to leave Idle before Finish can be called: Finish returns at once when idle,
    // and done would never run.
    m_phase = Phase::WaitingForEngine;
    if (m_linkLost || Stopped()) {
        Finish();
        return;
    }
    NextJob();
}

void JobRunner::NextJob() {
    // An empty plan ends here too, with done called from inside Start.
    if (m_jobIndex >= m_plan.jobs.size()) {
        Finish();
        return;
    }
    // A command runs once the one before has ended, as the console's
    // controls only work again then.
    m_phase = Phase::WaitingForEngine;
    if (m_timers.Idle()) {
        BeginJob();
        return;
    }
    // EngineTicked begins the job once the last engine timer has gone; this timer only limits the
    // wait, and its expiry ends the run as timed out.
    m_own.SetTimer(RunnerTimer::EngineIdle, EngineIdleWaitMs);
}

void JobRunner::BeginJob() {
    m_own.KillTimer(RunnerTimer::EngineIdle);
    // No engine timer is armed at this point, so none is left to end a command still marked busy.
    // The run gives up instead of handing over another job.
    if (m_s.ProtocolBusy == 1) {
        m_out.timedOut = true;
        Finish();
        return;
    }
    const Job& job = m_plan.jobs[m_jobIndex];
    // Both counts are compared in Check, to tell a refusal of this job from earlier ones and to
    // see whether a box has already explained it.
    m_refusalsBefore = m_engine.Refusals();
    m_boxesBefore = m_out.boxes.size();
    PrepareJob(job, m_s, m_settings);
    m_console.input = InputState(job.input);
    // Set before the engine is entered, since it may report from inside the call and Find ignores
    // reports in any other phase.
    m_phase = Phase::Running;
    switch (job.entry) {
    case Job::Entry::Display:
        m_engine.ProtocolFunc(job.code);
        break;
    case Job::Entry::Play:
        PlayPrepare(m_s, m_settings.columns, m_settings.rows, InputState(job.input));
        m_engine.ProtocolFunc(PlayCommand);
        break;
    case Job::Entry::UnitInput: {
        GridReset(m_s, m_settings.columns, m_settings.rows, InputState(job.input));
        // The cell of the unit, dragged over as the operator would.
        const DisplayRecord& d = m_s.Displays[std::size_t(job.unit)];
        const Rect cell{d.CellLeft + 1, d.CellTop + 1, d.CellRight - 1, d.CellBottom - 1};
        // A unit without a group costs only this job: its targets stay not reached and the next
        // job begins. EndJob may already have started that job, so nothing may follow it here but
        // the return.
        if (!CreateGroup(m_s, cell, InputState(job.input))) {
            m_out.boxes.push_back("no group for unit " + std::to_string(job.unit));
            EndJob(false);
            return;
        }
        m_s.LayoutRefresh = 1;
        m_engine.ProtocolFunc(LayoutCommand);
        break;
    }
    case Job::Entry::Layout: {
        // The design's groups, on the grid PLAY has just laid out. Each
        // group made leaves only its own units in GroupIdList (the console
        // sends one drag group at a time), so the units of every group are
        // gathered here and handed to the one layout sequence: else only
        // the last group's units were sent, and every other unit of the
        // design counted as silent.
        std::vector<uint8_t> units;
        for (const DesignGroup& g : job.groups) {
            const DisplayRecord& a = m_s.Displays[std::size_t(g.firstUnit)];
            const DisplayRecord& b = m_s.Displays[std::size_t(g.lastUnit)];
            // Spans from the top left of the first unit's cell to the bottom right of the last
            // one's, drawn in by one on each side: cells covering 0..80 across give 1..79.
            const Rect area{a.CellLeft + 1, a.CellTop + 1, b.CellRight - 1, b.CellBottom - 1};
            if (!CreateGroup(m_s, area, InputState(g.input))) {
                m_out.boxes.push_back("units " + std::to_string(g.firstUnit) + ".." +
                                      std::to_string(g.lastUnit) + " make no group");
                // Unlike a single unit's input, one group that fails ends the whole run, before
                // any part of this layout is sent.
                Finish();
                return;
            }
            // A zero ends the list early; the ids after it are not part of the group.
            for (const uint8_t id : m_s.GroupIdList) {
                if (id == 0) {
                    break;
                }
                units.push_back(id);
            }
        }
        // Cleared first so that the places after the copied ids read as zero, the end mark. The
        // copy is held to the size of the list.
        m_s.GroupIdList.fill(0);
        std::copy_n(units.begin(), std::min(units.size(), m_s.GroupIdList.size()),
                    m_s.GroupIdList.begin());
        m_s.LayoutRefresh = 1;
        m_engine.ProtocolFunc(LayoutCommand);
        break;
    }
    case Job::Entry::Converter:
        m_engine.ProtocolFuncToDVI(job.code);
        break;
    case Job::Entry::Raw:
        m_engine.SendRaw(job.raw.data(), job.raw.size());
        // The data view ends a raw send 20 ms later.
        m_timers.SetTimer(TimerId::EndOfCommand, 20);
        m_phase = Phase::RawWaiting;
        // Raw jobs return before Bound is armed; RawWait, RawTail and RawDrain limit them instead.
        m_own.SetTimer(RunnerTimer::RawWait, m_options.rawWaitMs);
        return;
    }
    if (m_phase != Phase::Running) {
        return; // the entry's reports ended the run already
    }
    m_own.SetTimer(RunnerTimer::Bound, JobBoundMs(job, m_settings));
    // Catches a job that left no timer armed, such as a refused one: no tick would follow, and the
    // run would sit until Bound expired.
    Check();
}

// May be called after any event, as it acts only while a job is running or a raw send is draining.
void JobRunner::Check() {
    if (m_phase == Phase::RawDraining) {
        if (m_timers.Idle()) {
            EndJob(false);
        }
        return;
    }
    if (m_phase != Phase::Running) {
        return;
    }
    if (m_timers.Idle()) {
        if (m_engine.Refusals() != m_refusalsBefore) {
            // The engine would not take the command: the rest of the plan
            // goes unsent, its targets not reached.
            if (m_out.boxes.size() == m_boxesBefore) {
                // Added only when this job brought no box of its own, so that a reason already
                // given is not followed by a vaguer one.
                m_out.boxes.push_back("the engine refused the command");
            }
            Finish();
            return;
        }
        // Converter channels the engine gave up on, and any unit it never
        // reported although it ran to its end, stayed silent.
        EndJob(true);
        return;
    }
    // The last targets are looked through, and one still unsettled leaves the ending to a later
    // Check. The pending end of command stays armed, and the next run's NextJob waits for it.
    if (m_options.endWhenCertain && LastJob() && m_timers.OnlyArmed(TimerId::EndOfCommand)) {
        const std::size_t count = m_plan.jobs[m_jobIndex].targets.size();
        for (std::size_t i = m_jobFirst; i < m_jobFirst + count; ++i) {
            if (m_out.targets[i].state == TargetOutcome::State::NotReached) {
                return;
            }
        }
        Finish();
    }
}

// settleSilent is true only when the engine ran the job to its end. Otherwise unsettled targets
// stay not reached, since nothing shows that they were asked.
void JobRunner::EndJob(bool settleSilent) {
    m_own.KillTimer(RunnerTimer::Bound);
    const Job& job = m_plan.jobs[m_jobIndex];
    if (job.entry == Job::Entry::Raw) {
        m_own.KillTimer(RunnerTimer::RawWait);
        m_own.KillTimer(RunnerTimer::RawTail);
        m_own.KillTimer(RunnerTimer::RawDrain);
        // Searches all bytes of the run again and replaces the list, so frames from an earlier raw
        // job are kept without being counted twice.
        m_out.frames = FindFrames(m_out.receivedBytes.data(), m_out.receivedBytes.size());
    }
    if (settleSilent) {
        for (std::size_t i = m_jobFirst; i < m_jobFirst + job.targets.size(); ++i) {
            if (m_out.targets[i].state == TargetOutcome::State::NotReached) {
                Settle(m_out.targets[i], TargetOutcome::State::Silent);
            }
        }
    }
    // Steps to the next job's slice of the targets: after a job with 12 targets, one with 3 owns
    // indexes 12 to 14.
    m_jobFirst += job.targets.size();
    ++m_jobIndex;
    NextJob();
}

// Every way a run can end comes through here. The idle check lets a second call pass without
// effect, so done runs once per Start.
void JobRunner::Finish() {
    if (m_phase == Phase::Idle) {
        return;
    }
    for (const int id : {RunnerTimer::EngineIdle, RunnerTimer::Bound, RunnerTimer::RawWait,
                         RunnerTimer::RawTail, RunnerTimer::RawDrain}) {
        m_own.KillTimer(id);
    }
    // A raw run cut short by a stop or a lost link has not passed through EndJob, so the frames in
    // what did arrive are picked out here.
    if (!m_plan.jobs.empty() && m_plan.jobs.front().entry == Job::Entry::Raw &&
        m_out.frames.empty()) {
        m_out.frames = FindFrames(m_out.receivedBytes.data(), m_out.receivedBytes.size());
    }
    m_phase = Phase::Idle;
    m_out.linkLost = m_linkLost;
    m_out.linkProblem = m_linkProblem;
    m_out.signal = m_stopSignal;
    if (m_stopTimeLimit != 0) {
        m_out.timedOut = true;
        m_out.timeLimitMs = m_stopTimeLimit;
    }
    // done may start the next run at once.
    RunOutcome out = std::move(m_out);
    m_out = RunOutcome{};
    // Moved to a local so that a Start from inside done can set m_done without destroying the
    // function being run.
    Done done = std::move(m_done);
    m_done = nullptr;
    if (done) {
        done(out);
    }
}

// Each case checks the phase first, so an expiry that comes after the run has moved on does
// nothing.
void JobRunner::OnOwnTimer(int id) {
    switch (id) {
    case RunnerTimer::EngineIdle:
        if (m_phase == Phase::WaitingForEngine) {
            m_out.timedOut = true;
            Finish();
        }
        return;
    case RunnerTimer::Bound:
        if (m_phase == Phase::Running) {
            Abandon();
        }
        return;
    case RunnerTimer::RawWait:
    case RunnerTimer::RawTail:
        if (m_phase == Phase::RawWaiting || m_phase == Phase::RawTail) {
            m_phase = Phase::RawDraining;
            // Armed before Check, which may end the job at once and kill this timer; the other
            // order would leave it armed for whatever runs next.
            m_own.SetTimer(RunnerTimer::RawDrain, RawDrainMs);
            Check();
        }
        return;
    case RunnerTimer::RawDrain:
        if (m_phase == Phase::RawDraining) {
            EndJob(false);
        }
        return;
    default:
        return;
    }
}

// Has to come after the engine's own handler: the fired timer is already off the armed set, so
// before the engine has set its next one the command would look finished.
void JobRunner::EngineTicked() {
    if (m_phase == Phase::WaitingForEngine && m_timers.Idle()) {
        BeginJob();
        return;
    }
    Check();
}

// Looks only in the running job's slice, so a unit addressed by two jobs is settled for the
// present one. Plain units are {unit, -1}, converter channels {0, channel}.
TargetOutcome* JobRunner::Find(const Target& t) {
    if (m_phase != Phase::Running || m_jobIndex >= m_plan.jobs.size()) {
        return nullptr;
    }
    const std::size_t count = m_plan.jobs[m_jobIndex].targets.size();
    for (std::size_t i = m_jobFirst; i < m_jobFirst + count && i < m_out.targets.size(); ++i) {
        if (m_out.targets[i].target == t) {
            return &m_out.targets[i];
        }
    }
    return nullptr;
}

// Callers check for NotReached first, so a target is counted once and its first report stands.
void JobRunner::Settle(TargetOutcome& t, TargetOutcome::State state) {
    t.state = state;
    ++m_settled;
    if (m_progress) {
        m_progress(t, m_settled, int(m_out.targets.size()));
    }
}

std::vector<uint8_t> JobRunner::CurrentAnswer() const {
    if (m_s.RxFrame[0] != Stx) {
        return {};
    }
    // Byte 2 of the frame plus 5 gives its whole length: a value of 4 means 9 bytes. The cap keeps
    // the copy inside the receive buffer.
    const std::size_t len = std::min<std::size_t>(std::size_t(m_s.RxFrame[2]) + 5, RxFrameSize);
    return {m_s.RxFrame.begin(), m_s.RxFrame.begin() + long(len)};
}

// The answer is stored before Settle so that the progress callback sees it. Check is not called
// here, as the engine is still in the middle of its work; Deliver or EngineTicked does that once
// it returns.
void JobRunner::UnitAnswered(int unit) {
    if (TargetOutcome* t = Find({unit, -1})) {
        if (t->state == TargetOutcome::State::NotReached) {
            t->answer = CurrentAnswer();
            Settle(*t, TargetOutcome::State::Answered);
        }
    }
}

void JobRunner::UnitSilent(int unit) {
    if (TargetOutcome* t = Find({unit, -1})) {
        if (t->state == TargetOutcome::State::NotReached) {
            Settle(*t, TargetOutcome::State::Silent);
        }
    }
}

// Text that comes while no run is active is dropped.
void JobRunner::Box(const std::string& text) {
    if (Running()) {
        m_out.boxes.push_back(text);
    }
}

void JobRunner::Deliver(const uint8_t* bytes, std::size_t count, bool lan) {
    // Read before the engine gets the bytes: only a change from unset to set shows that this
    // delivery completed an answer.
    const bool before = m_s.AnswerReceived == 1;
    if (lan) {
        m_engine.OnLanData(bytes, count);
    } else {
        m_engine.OnSerialBatch(bytes, count);
    }
    // The engine gets the bytes in any case, but while the run waits for it they belong to an
    // earlier command and are not recorded.
    if (!Running() || m_phase == Phase::WaitingForEngine) {
        return;
    }
    const Job& job = m_plan.jobs[m_jobIndex];
    if (job.entry == Job::Entry::Raw) {
        m_out.receivedBytes.insert(m_out.receivedBytes.end(), bytes, bytes + count);
        // Looks through everything gathered so far, because one frame may be split over several
        // deliveries.
        if (m_phase == Phase::RawWaiting &&
            !FindFrames(m_out.receivedBytes.data(), m_out.receivedBytes.size()).empty()) {
            m_own.KillTimer(RunnerTimer::RawWait);
            m_phase = Phase::RawTail;
            m_own.SetTimer(RunnerTimer::RawTail, RawTailMs);
        }
        return;
    }
    // A converter answer is not reported by the engine; the channel byte of
    // the frame in flight tells which channel it answered.
    if (job.entry == Job::Entry::Converter && !before && m_s.AnswerReceived == 1) {
        if (TargetOutcome* t = Find({0, m_s.TxFrame[4]})) {
            if (t->state == TargetOutcome::State::NotReached) {
                t->answer = CurrentAnswer();
                Settle(*t, TargetOutcome::State::Answered);
            }
        }
    }
    Check();
}

void JobRunner::LinkClosed(const std::string& why) {
    if (m_linkLost) {
        return;
    }
    // Set before Finish, which copies the loss and its reason into the outcome. Further closings
    // are ignored until LinkOpened, so the first reason is kept.
    m_linkLost = true;
    m_linkProblem = why;
    m_engine.OnLinkClosed();
    if (Running()) {
        m_engine.AbandonCommand();
        Finish();
    }
}

void JobRunner::LinkOpened() {
    m_linkLost = false;
    m_linkProblem.clear();
}

void JobRunner::Stop(int signal, int timeLimitMs) {
    if (Stopped()) {
        return;
    }
    m_stopSignal = signal;
    // At least 1, because Stopped() tells a stop by a value other than zero: Stop(0) is stored as
    // a limit of 1 ms. Neither value is ever reset, so each later Start finishes at once.
    m_stopTimeLimit = signal == 0 ? std::max(1, timeLimitMs) : 0;
    m_engine.OnLinkClosed();
    Finish();
}

void JobRunner::Abandon() {
    if (!Running()) {
        return;
    }
    m_engine.AbandonCommand();
    m_out.timedOut = true;
    Finish();
}

// The worse state wins: answered then silent gives silent, with the earlier answer kept. Converter
// channels share unit 0 and so fold into one entry.
std::vector<TargetOutcome> MergedByUnit(const std::vector<TargetOutcome>& targets) {
    const auto rank = [](TargetOutcome::State s) {
        return s == TargetOutcome::State::Silent       ? 2
               : s == TargetOutcome::State::NotReached ? 1
                                                       : 0;
    };
    std::vector<TargetOutcome> merged;
    // Holds positions rather than pointers, since merged may move its elements as it grows.
    std::map<int, std::size_t> at;
    for (const TargetOutcome& t : targets) {
        const auto [it, fresh] = at.emplace(t.target.unit, merged.size());
        if (fresh) {
            merged.push_back(t);
            continue;
        }
        TargetOutcome& m = merged[it->second];
        if (rank(t.state) > rank(m.state)) {
            m.state = t.state;
        }
        if (!t.answer.empty()) {
            m.answer = t.answer;
        }
    }
    return merged;
}

} // namespace novu::wall
