// Runs a plan on the console's protocol engine: each job is set up in the
// state exactly as the console's controls set it up, handed to the engine's
// entry, and the event loop runs until the engine is idle again. What each
// addressed unit did (answered, stayed silent, was never reached) is taken
// from the engine's own reports. Nothing here knows which loop or link it
// runs on, so the tests drive it in virtual time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/ProtocolEngine.h"
#include "engine/Seams.h"
#include "tools/cli/CliPlan.h"

namespace novu::cli {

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

class IEventPump {
  public:
    virtual ~IEventPump() = default;
    // Runs the loop until done() holds or maxMs have passed; returns done().
    virtual bool RunUntil(const std::function<bool()>& done, int maxMs) = 0;
};

enum class Direction { Sent, Received };
using TrafficSink = std::function<void(Direction, const uint8_t*, std::size_t)>;

// What the engine asks of the console, for a program without windows: the
// unit reports are passed on, everything a window would show is dropped but
// the plain message boxes, which mean a command was refused.
class CliUi : public NullConsoleUi {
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

// An ILink that shows the traffic sink what leaves before it leaves.
class TracingLink : public ILink {
  public:
    TracingLink(ILink& inner, const TrafficSink& sink) : m_inner(inner), m_sink(sink) {}
    std::size_t Write(const uint8_t* data, std::size_t len) override {
        if (m_sink)
            m_sink(Direction::Sent, data, len);
        return m_inner.Write(data, len);
    }

  private:
    ILink& m_inner;
    const TrafficSink& m_sink;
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
    int timeLimitMs = 0;            // the --timeout that ended the run, when one did
    int signal = 0;                 // SIGINT or SIGTERM that stopped the run, or 0
    std::vector<std::string> boxes; // message boxes the engine asked for
};

// Every answer frame in bytes, in order.
std::vector<std::vector<uint8_t>> FindFrames(const uint8_t* bytes, std::size_t count);

class CliRunner {
  public:
    CliRunner(SessionState& s, ProtocolEngine& engine, TrackedTimers& timers, CliUi& ui,
              IEventPump& pump);

    // Called as each target is settled; done counts the settled ones of total.
    void SetProgress(std::function<void(const TargetOutcome&, int done, int total)> progress) {
        m_progress = std::move(progress);
    }
    void SetTraffic(TrafficSink sink) { m_traffic = std::move(sink); }

    RunOutcome Run(const Plan& plan, const RunSettings& settings, int rawWaitMs = DefaultRawWaitMs);

    // Received bytes go through here to the engine: the LAN entry with one
    // receive, or the serial entry with one drained batch.
    void Deliver(const uint8_t* bytes, std::size_t count, bool lan);
    // The link is closed for good; a running command ends at once.
    void LinkClosed(const std::string& why);
    bool LinkLost() const { return m_linkLost; }
    // Stops the run from inside the loop: the engine's timers go, so no
    // further frame leaves, and the unsettled targets stay not reached.
    // signal is SIGINT or SIGTERM, or 0 with timeLimitMs for --timeout.
    void Stop(int signal, int timeLimitMs = 0);
    bool Stopped() const { return m_stopSignal != 0 || m_stopTimeLimit != 0; }
    // The exit status a stop earns: 128 + the signal, or a failure for the
    // time limit.
    Exit StopStatus() const { return m_stopSignal != 0 ? Exit(128 + m_stopSignal) : Exit::Failure; }

  private:
    void RunJob(const Job& job, RunOutcome& out, int rawWaitMs, bool last);
    TargetOutcome* Find(const Target& t);
    void Settle(TargetOutcome& t, TargetOutcome::State state);
    std::vector<uint8_t> CurrentAnswer() const;

    SessionState& m_s;
    ProtocolEngine& m_engine;
    TrackedTimers& m_timers;
    CliUi& m_ui;
    IEventPump& m_pump;
    const RunSettings* m_settings = nullptr;
    std::function<void(const TargetOutcome&, int, int)> m_progress;
    TrafficSink m_traffic;

    RunOutcome* m_out = nullptr;
    const Job* m_job = nullptr;
    std::size_t m_jobFirst = 0; // index of the running job's first target in m_out->targets
    int m_settled = 0;
    bool m_linkLost = false;
    std::string m_linkProblem;
    int m_stopSignal = 0;
    int m_stopTimeLimit = 0;
};

} // namespace novu::cli
