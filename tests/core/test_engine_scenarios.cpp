// Thousands of random operator sessions against the command engine; see
// EngineScenario.h for what a session does and what it must keep.
//
// NOVU_SCENARIO_SESSIONS (default 3000) and NOVU_SCENARIO_SEED (default 1)
// choose the sessions: seeds SEED .. SEED + SESSIONS - 1. A failure names its
// seed and the shortest session that still fails; NOVU_SCENARIO_SESSIONS=1
// with that seed replays it. scripts/engine-scenarios.sh runs a long batch.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EngineScenario.h"

using namespace novu::test::scenario;

namespace {

uint64_t FromEnvironment(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    return std::strtoull(text, nullptr, 10);
}

} // namespace

TEST(EngineScenarios, EveryOperatorSessionEndsIdleWithOnlyItsOwnFrames) {
    const uint64_t first = FromEnvironment("NOVU_SCENARIO_SEED", 1);
    const uint64_t count = FromEnvironment("NOVU_SCENARIO_SESSIONS", 3000);
    const auto started = std::chrono::steady_clock::now();
    uint64_t actions = 0;
    long frames = 0;
    std::size_t commands = 0;
    int failures = 0;
    for (uint64_t seed = first; seed < first + count && failures < 3; ++seed) {
        const Session session = MakeSession(seed);
        actions += session.actions.size();
        SessionRun run(session);
        const auto failure = run.Play();
        frames += run.FramesSent();
        commands += run.CommandsWithFrames();
        if (failure) {
            ++failures;
            const Session shortest = Shrink(session);
            SessionRun replay(shortest);
            replay.KeepTrace();
            const auto why = replay.Play();
            // The end of the run tells most; a run of many retries is cut short.
            std::string trace;
            const auto& lines = replay.TraceLines();
            const std::size_t from = lines.size() > 80 ? lines.size() - 80 : 0;
            if (from > 0)
                trace += "    ... " + std::to_string(from) + " lines before\n";
            for (std::size_t i = from; i < lines.size(); ++i)
                trace += "    " + lines[i] + "\n";
            ADD_FAILURE() << "seed " << seed << ": " << why.value_or("?") << "\nshortest session ("
                          << shortest.actions.size() << " of " << session.actions.size()
                          << " actions): " << Describe(shortest) << "its run:\n"
                          << trace << "first failure in the full session: " << *failure;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%llu sessions from seed %llu: %llu operator actions, %zu commands on the wire, "
                "%ld frames, %.1f s\n",
                static_cast<unsigned long long>(count), static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(actions), commands, frames, seconds);
    // Sessions that never put a command on the wire would prove nothing.
    EXPECT_GT(commands, count);
}

TEST(EngineScenarios, ASessionReplaysTheSame) {
    // The shortest session printed for a failure is only worth something if
    // a seed always gives the same session and the same run.
    for (uint64_t seed : {7u, 1234u, 99991u}) {
        const Session a = MakeSession(seed);
        const Session b = MakeSession(seed);
        EXPECT_EQ(Describe(a), Describe(b));
        SessionRun one(a);
        SessionRun two(b);
        EXPECT_EQ(one.Play(), two.Play());
        ASSERT_EQ(one.lan.sent.size(), two.lan.sent.size());
        ASSERT_EQ(one.serial.sent.size(), two.serial.sent.size());
        for (std::size_t i = 0; i < one.lan.sent.size(); ++i) {
            EXPECT_EQ(one.lan.sent[i].at, two.lan.sent[i].at);
            EXPECT_EQ(one.lan.sent[i].bytes, two.lan.sent[i].bytes);
        }
    }
}
