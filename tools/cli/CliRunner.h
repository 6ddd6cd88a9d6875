// The wall's runner, waited on: the program runs one plan at a time on its
// poll loop and blocks until the plan has ended, printing as targets settle.
#pragma once

#include <functional>

#include "tools/cli/CliCommands.h"
#include "tools/cli/CliPlan.h"
#include "wall/Runner.h"
#include "wall/Session.h"

namespace novu::cli {

using wall::Direction;
using wall::FindFrames;
using wall::JobRunner;
using wall::RunOutcome;
using wall::TargetOutcome;
using wall::TrackedTimers;
using wall::TrafficSink;

class IEventPump {
  public:
    virtual ~IEventPump() = default;
    // Runs the loop until done() holds or maxMs have passed; returns done().
    virtual bool RunUntil(const std::function<bool()>& done, int maxMs) = 0;
};

// Runs plan on runner and waits on pump for its end; progress, when given,
// hears each target as it settles (else the runner's own progress does).
RunOutcome RunPlan(JobRunner& runner, IEventPump& pump, const Plan& plan,
                   const RunSettings& settings, int rawWaitMs = DefaultRawWaitMs,
                   JobRunner::Progress progress = nullptr);

// The exit status a stop earns: 128 + the signal, or a failure for the time limit.
inline Exit StopStatus(const JobRunner& runner) {
    return runner.StopSignal() != 0 ? Exit(128 + runner.StopSignal()) : Exit::Failure;
}

} // namespace novu::cli
