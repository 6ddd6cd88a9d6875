#!/usr/bin/env bash
# Wall-clock figures of novu-cli against the wall simulator on loopback:
# `status` of one unit, and `power on --all` on a 4 x 3 wall, each beside
# the engine's nominal schedule for it. Whole-process times: start-up,
# connect, the engine's own timers and the exit.
# usage: scripts/measure-cli.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build="${1:-build}"
runs="${2:-10}"
cli="$build/tools/cli/novu-cli"
sim="$build/tools/wallsim/novu-wallsim"
[[ -x "$cli" && -x "$sim" ]] || { echo "build novu-cli and novu-wallsim into $build first" >&2; exit 1; }

config="$(mktemp -d)"
out="$(mktemp)"
"$sim" --tcp 0 --size 4x3 >"$out" &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null; wait $sim_pid 2>/dev/null; rm -rf "$config" "$out"' EXIT
for _ in $(seq 50); do
    grep -q '^tcp 127.0.0.1:' "$out" && break
    sleep 0.1
done
peer="$(sed -n 's/^tcp \(127\.0\.0\.1:[0-9]*\)$/\1/p' "$out" | head -1)"
[[ -n "$peer" ]] || { echo "the simulator did not start" >&2; exit 1; }

# One line: min, median and max of runs of the command, in milliseconds.
measure() {
    local times=()
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N)
        XDG_CONFIG_HOME="$config" "$cli" --lan "$peer" --size 4x3 --quiet "$@" >/dev/null
        end=$(date +%s%N)
        times+=($(((end - start) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END {
        printf "min %.1f ms, median %.1f ms, max %.1f ms (%d runs)", t[1] / 1000, t[int((NR + 1) / 2)] / 1000, t[NR] / 1000, NR }'
}

# The schedules: the request sequence ticks 10 ms after the call and 400 ms
# later sees the answer; the power sequence moves on every 350 ms and sees the
# last answer on the tick after the last unit's. The engine's end of command
# (500 ms and 100 ms later) sends nothing, and the program does not wait for
# it once every unit has answered.
status_nominal=$((10 + 400))
power_nominal=$((10 + 12 * 350))
echo "status, one unit:      $(measure --unit 1 status); nominal $status_nominal ms"
echo "power on --all, 4x3:   $(measure --all power on); nominal $power_nominal ms"
