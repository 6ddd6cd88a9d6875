#!/usr/bin/env bash
# How long a status read of one unit takes as a whole process, beside the
# floor: a trivial C++ program that opens the same TCP connection to the
# simulator, sends the same frame and waits for the answer. Also the whole
# wall read in turn. Whole-process times with hyperfine; not a test.
# usage: bench/status-floor.sh [BUILD] [RUNS]
set -euo pipefail
build="${1:-build}"
runs="${2:-100}"
cli="$build/tools/cli/novu-cli"
sim="$build/tools/wallsim/novu-wallsim"
[[ -x "$cli" && -x "$sim" ]] || { echo "build novu-cli and novu-wallsim in $build first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is needed (apt-get install hyperfine)" >&2; exit 1; }

work="$(mktemp -d)"
cleanup() { [[ -n "${simpid:-}" ]] && kill "$simpid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"

# The floor: connect, one status request to unit 1, read until the answer
# frame is whole (its length byte says how long), exit.
floor="$build/bench/novu_status_floor"
[[ -x "$floor" ]] || { echo "build novu_status_floor in $build first" >&2; exit 1; }

# shellcheck source=../scripts/lib/wallsim.sh
. "$(dirname "$0")/../scripts/lib/wallsim.sh"

start_sim "$sim" 1x1 "$work/sim.out"
timeout 5 "$floor" "$port" >/dev/null || { echo "the floor program got no answer" >&2; exit 1; }
hyperfine -N --warmup 5 --runs "$runs" --export-json "$work/one.json" \
    "$floor $port" "$cli --quiet --lan 127.0.0.1:$port --unit 1 status" >/dev/null 2>&1
kill "$simpid"; wait "$simpid" 2>/dev/null || true

start_sim "$sim" 10x10 "$work/sim.out"
hyperfine -N --runs "${allruns:-2}" --export-json "$work/all.json" \
    "$cli --quiet --lan 127.0.0.1:$port --size 10x10 --all status" >/dev/null 2>&1

python3 - "$work/one.json" "$work/all.json" <<'PY'
import json, statistics, sys
one = json.load(open(sys.argv[1]))["results"]
floor = statistics.median(one[0]["times"])
for r in one:
    m = statistics.median(r["times"])
    print(f"{r['command'].split('/')[-1][:60]:60s} median {m*1e3:8.1f} ms  {m/floor:6.2f} x floor")
for r in json.load(open(sys.argv[2]))["results"]:
    m = statistics.median(r["times"])
    print(f"{'novu-cli --all status, 10 x 10':60s} median {m*1e3:8.1f} ms")
PY
