#!/usr/bin/env bash
# Fault run: a NOVU.ini whose first section is another program's, holding
# `Screen=55" panel` (an unbalanced quote), before the console's [Config]
# with a LAN peer on 127.0.0.1. Three rounds of start, connect, exit (which
# saves) with the simulator on 127.0.0.1:9761: each round must connect to
# the stored peer, and the file must end with one [Config] and the foreign
# line as it was. Runs in a network namespace of its own with loopback only,
# on the X display given (default :14) under openbox.
# usage: scripts/fault-stray-quote.sh [BUILD_DIR] [DISPLAY]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
display="${2:-:14}"
if [[ "${NOVU_FAULT_ISOLATED:-}" != 1 ]]; then
    export NOVU_FAULT_ISOLATED=1
    exec unshare -rn bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$build" "$display"
fi
console="$build/app/novu"
sim="$build/tools/wallsim/novu-wallsim"
work="$(mktemp -d)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export DISPLAY="$display"
if ! xdpyinfo >/dev/null 2>&1; then
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    openbox >/dev/null 2>&1 &
    pids+=($!)
fi

export XDG_CONFIG_HOME="$work/config"
ini="$XDG_CONFIG_HOME/Local AppWizard-Generated Applications/NOVU.ini"
mkdir -p "$(dirname "$ini")"
printf '[Other]\nScreen=55" panel\n[Config]\nRegLoadExist=1\nComPort=0\nIPaddress=127.0.0.1\n' >"$ini"
echo "before: $(wc -c <"$ini") bytes"

"$sim" --tcp 9761 --size 2x2 >"$work/sim.log" &
pids+=($!)
for _ in $(seq 100); do grep -q '^tcp 127.0.0.1:9761' "$work/sim.log" && break; sleep 0.1; done

for round in 1 2 3; do
    "$console" >"$work/console.log" 2>&1 &
    console_pid=$!
    window=$(xdotool search --sync --onlyvisible --name '^NOVU\(v7.0\) for QUVA$' | head -1)
    xdotool windowactivate --sync "$window" key ctrl+c
    # RegLoadExist is 1, so the welcome dialog comes: "Open New Design".
    welcome=$(xdotool search --sync --onlyvisible --name '^Welcome to NOVU$' | head -1)
    xdotool windowactivate --sync "$welcome" mousemove --window "$welcome" 80 96 click 1
    peer=""
    for _ in $(seq 100); do
        peer=$(ss -Htnp state established "( dport = :9761 )" 2>/dev/null | grep "pid=$console_pid," || true)
        [[ -n "$peer" ]] && break
        sleep 0.1
    done
    if [[ -n "$peer" ]]; then
        echo "round $round: connected to $(awk '{print $4}' <<<"$peer")"
    else
        echo "round $round: NOT connected to the stored peer" >&2
    fi
    xdotool windowactivate --sync "$window" key ctrl+x
    wait "$console_pid" || true
    echo "round $round: after exit $(wc -c <"$ini") bytes, $(grep -c '^\[Config\]' "$ini") [Config]"
done
echo "--- NOVU.ini after three rounds"
cat "$ini"
grep -qx 'Screen=55" panel' "$ini" && [[ $(grep -c '^\[Config\]' "$ini") -eq 1 ]]
