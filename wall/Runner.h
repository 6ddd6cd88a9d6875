// Carries out a plan on the console's protocol engine, event by event: each
// job is set up in the state exactly as the console's controls set it up
// and handed to the engine's entry once the engine is idle; the engine's
// timers, the units' answers and silences, and the link going away move the
// run on. What each addressed unit did (answered, stayed silent, was never
// reached) is taken from the engine's own reports. Nothing here knows which
// loop or link it runs on: the CLI waits on a poll loop for the end, the
// service on its event loop, the tests on a virtual clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/ProtocolEngine.h"
#include "engine/Seams.h"
#include "wall/Plan.h"

namespace novu::wall {

// A timer host that knows which of the engine's timers are armed, around the
// real one: the engine is idle when none is.
class TrackedTimers : public ITimerHost {
  public:
    explicit TrackedTimers(ITimerHost& inner) : m_inner(inner) {}
    void SetTimer(int id, int ms) override;
    void KillTimer(int id) override;
    bool IsArmed(int id) const override { return m_armed.count(id) != 0; }
    void Pause(int ms) override { m_inner.Pause(ms); }
    void SetHandler(std::function<void(int)> handler) override;
    bool Idle() const { return m_armed.empty(); }
    bool OnlyArmed(int id) const { return m_armed.size() == 1 && m_armed.count(id) != 0; }

  private:
    ITimerHost& m_inner;
    std::set<int> m_armed;
    std::function<void(int)> m_handler;
};

// What the engine asks of the console, for a wall without windows: the
// unit reports are passed on, everything a window would show is dropped but
// the plain message boxes, which mean a command was refused.
class HeadlessConsole : public NullConsoleUi {
  public:
    int CheckedInput() override { return input; }
    void ShowMessageBox(const std::string& text) override {
        if (onBox)
            onBox(text);
    }
    void UnitSilent(int unit, uint8_t command) override {
        if (onSilent)
            onSilent(unit, command);
    }
    void UnitAnswered(int unit) override {
        if (onAnswered)
            onAnswered(unit);
    }

    int input = InputDvi1;
    std::function<void(const std::string&)> onBox;
    std::function<void(int, uint8_t)> onSilent;
    std::function<void(int)> onAnswered;
};

struct TargetOutcome {
    enum class State { NotReached, Answered, Silent };
    Target target;
    State state = State::NotReached;
    std::vector<uint8_t> answer; // the accepted answer frame, for an answered target
};

struct RunOutcome {
    std::vector<TargetOutcome> targets;
    // Raw: the bytes as they came, and the answer frames found in them.
    std::vector<uint8_t> receivedBytes;
    std::vector<std::vector<uint8_t>> frames;
    bool linkLost = false;
    std::string linkProblem;
    bool timedOut = false;
    int timeLimitMs = 0;            // the time limit that ended the run, when one did
    int signal = 0;                 // the signal that stopped the run, or 0
    std::vector<std::string> boxes; // message boxes the engine asked for
};

// The runner's own timer IDs, on the host it is given (not the engine's).
namespace RunnerTimer {
constexpr int EngineIdle = 1; // waiting for the engine to end what came before
constexpr int Bound = 2;      // a job the engine has not ended by then has hung
constexpr int RawWait = 3;    // raw: how long to wait for the first answer
constexpr int RawTail = 4;    // raw: a little longer for what follows it
constexpr int RawDrain = 5;   // raw: the engine's end of the send
} // namespace RunnerTimer

// How long a run waits for the engine to end what an earlier run left.
constexpr int EngineIdleWaitMs = 10000;
constexpr int DefaultRawWaitMs = 1000;

// The safety bound of a job: the engine always ends by itself once the
// retries run out; the bound only keeps a fault from holding the line.
int JobBoundMs(const Job& job, const RunSettings& settings);

class JobRunner {
  public:
    struct Options {
        int rawWaitMs = DefaultRawWaitMs;
        // After the last job, once every target is settled and only the end
        // of command is still to come, the outcome is certain: the run ends
        // without sitting out that pause. A later run still waits for it.
        bool endWhenCertain = false;
    };
    using Progress = std::function<void(const TargetOutcome&, int settled, int total)>;
    using Done = std::function<void(const RunOutcome&)>;

    JobRunner(SessionState& s, ProtocolEngine& engine, TrackedTimers& engineTimers,
              HeadlessConsole& console, ITimerHost& ownTimers);
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Starts the plan; done runs once, when it ended (at once when the link
    // is already lost or the runner stopped).
    void Start(Plan plan, const RunSettings& settings, Options options, Done done);
    bool Running() const { return m_phase != Phase::Idle; }
    // Called as each target is settled.
    void SetProgress(Progress progress) { m_progress = std::move(progress); }
    // The job the engine runs now, or null.
    const Job* CurrentJob() const;

    // The events that move a run on. EngineTicked follows each expiry of an
    // engine timer (after the engine has handled it); Deliver hands received
    // bytes to the engine: the LAN entry with one receive, the serial entry
    // with one drained batch.
    void EngineTicked();
    void Deliver(const uint8_t* bytes, std::size_t count, bool lan);
    void UnitAnswered(int unit);
    void UnitSilent(int unit);
    void Box(const std::string& text);

    // The link is closed; a running command ends at once, its unsettled
    // targets not reached. It stays lost for later runs until LinkOpened.
    void LinkClosed(const std::string& why);
    void LinkOpened();
    bool LinkLost() const { return m_linkLost; }
    // Stops for good from inside the loop: the engine's timers go, so no
    // further frame leaves, and the unsettled targets stay not reached.
    // signal is the signal that asked for it, or 0 with timeLimitMs.
    void Stop(int signal, int timeLimitMs = 0);
    bool Stopped() const { return m_stopSignal != 0 || m_stopTimeLimit != 0; }
    int StopSignal() const { return m_stopSignal; }
    // Ends a running command now (its owner gave up on it): no further
    // frame of it leaves; the outcome says it timed out.
    void Abandon();

  private:
    enum class Phase { Idle, WaitingForEngine, Running, RawWaiting, RawTail, RawDraining };

    void NextJob();
    void BeginJob();
    void Check();
    void EndJob(bool settleSilent);
    void Finish();
    void OnOwnTimer(int id);
    TargetOutcome* Find(const Target& t);
    void Settle(TargetOutcome& t, TargetOutcome::State state);
    std::vector<uint8_t> CurrentAnswer() const;
    bool LastJob() const { return m_jobIndex + 1 >= m_plan.jobs.size(); }

    SessionState& m_s;
    ProtocolEngine& m_engine;
    TrackedTimers& m_timers;
    HeadlessConsole& m_console;
    ITimerHost& m_own;
    Progress m_progress;

    Phase m_phase = Phase::Idle;
    Plan m_plan;
    RunSettings m_settings;
    Options m_options;
    Done m_done;
    RunOutcome m_out;
    std::size_t m_jobIndex = 0;
    std::size_t m_jobFirst = 0; // index of the running job's first target in m_out.targets
    int m_settled = 0;
    unsigned m_refusalsBefore = 0;
    std::size_t m_boxesBefore = 0;
    bool m_linkLost = false;
    std::string m_linkProblem;
    int m_stopSignal = 0;
    int m_stopTimeLimit = 0;
};

// A unit addressed twice (a design's PLAY, then its group) counts once:
// silent if it was silent to either, reached only if it was reached every
// time; its last answer is kept. Units in the order first addressed.
std::vector<TargetOutcome> MergedByUnit(const std::vector<TargetOutcome>& targets);

} // namespace novu::wall
