/*
 * Starts a plan on the runner and pumps the event loop until the end callback has stored an
 * outcome, or abandons the run when the wait limit passes first.
 */
#include "tools/cli/CliRunner.h"

#include <optional>

namespace novu::cli {

namespace {

// Longer than any plan's own bounds: the runner ends every run by itself.
constexpr int RunWaitMs = 24 * 3600 * 1000;

} // namespace

RunOutcome RunPlan(JobRunner& runner, IEventPump& pump, const Plan& plan,
                   const RunSettings& settings, int rawWaitMs, JobRunner::Progress progress) {
    std::optional<RunOutcome> ended;
    // Without a progress of its own the call leaves the runner's hook alone; only a hook set here
    // is cleared afterwards.
    const bool own = progress != nullptr;
    if (own) {
        runner.SetProgress(std::move(progress));
    }
    JobRunner::Options options;
    options.rawWaitMs = rawWaitMs;
    options.endWhenCertain = true;
    runner.Start(plan, settings, options, [&ended](const RunOutcome& o) { ended = o; });
    if (!pump.RunUntil([&ended] { return ended.has_value(); }, RunWaitMs)) {
        runner.Abandon();
    }
    if (own) {
        runner.SetProgress(nullptr);
    }
    return ended.value_or(RunOutcome{});
}

} // namespace novu::cli
