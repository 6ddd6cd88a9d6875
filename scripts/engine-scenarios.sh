#!/usr/bin/env bash
# A long run of the random operator sessions against the command engine
# (tests/core/EngineScenario.h), split over a few processes.
#
#   scripts/engine-scenarios.sh [SESSIONS] [FIRST_SEED] [JOBS]
#
# Defaults: 1000000 sessions from seed 1 on 4 processes. A failure prints its
# seed and the shortest session that shows it; replay one seed with
#   NOVU_SCENARIO_SEED=<seed> NOVU_SCENARIO_SESSIONS=1 build/tests/novu_core_tests \
#       --gtest_filter='EngineScenarios.Every*'
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

sessions=${1:-1000000}
first=${2:-1}
jobs=${3:-4}

if [ ! -x "$root/build/tests/novu_core_tests" ]; then
    cmake --preset main >/dev/null
fi
# Every core unless the caller says otherwise (CMAKE_BUILD_PARALLEL_LEVEL).
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --build "$root/build" --target novu_core_tests >/dev/null

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
chunk=$(( (sessions + jobs - 1) / jobs ))
started=$(date +%s)
pids=()
for ((j = 0; j < jobs; ++j)); do
    seed=$(( first + j * chunk ))
    count=$(( sessions - j * chunk ))
    [ "$count" -gt "$chunk" ] && count=$chunk
    [ "$count" -le 0 ] && break
    NOVU_SCENARIO_SEED=$seed NOVU_SCENARIO_SESSIONS=$count \
        "$root/build/tests/novu_core_tests" --gtest_filter='EngineScenarios.Every*' \
        >"$logs/$j.log" 2>&1 &
    pids+=($!)
done

status=0
for ((j = 0; j < ${#pids[@]}; ++j)); do
    if ! wait "${pids[$j]}"; then
        status=1
        cat "$logs/$j.log"
    else
        grep ' sessions from seed ' "$logs/$j.log"
    fi
done
echo "$sessions sessions in $(( $(date +%s) - started )) s: $([ $status -eq 0 ] && echo passed || echo FAILED)"
exit $status
