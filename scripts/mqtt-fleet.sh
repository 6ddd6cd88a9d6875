#!/usr/bin/env bash
# novud with N simulated walls on one mosquitto, all on loopback: "set/power on"
# to every wall at once, then a broadcast off, timed from the broker's side.
# For each wall it prints when its last unit said on, when the retained wall
# power turned on (never before the last unit), and how long the read-back
# of the broadcast off took.
#
#   scripts/mqtt-fleet.sh [WALLS [SIZE]]     (default 20 walls of 4x3)
#   NOVUD=path/to/novud   another novud to measure (an older build, say)
#   READBACK_WAIT=S       how long to wait for the read-back (default 300 s)
set -euo pipefail
walls=${1:-20}
size=${2:-4x3}
build=${BUILD:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/novu-fleet-XXXXXX")
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }

port=$(free_port)
printf 'listener %s 127.0.0.1\nallow_anonymous true\nset_tcp_nodelay true\n' "$port" >"$work/m.conf"
mosquitto -c "$work/m.conf" >"$work/m.log" 2>&1 &
pids+=($!)

: >"$work/walls.ini"
for i in $(seq 1 "$walls"); do
    "$root/$build/tools/wallsim/novu-wallsim" --tcp 0 --size "$size" >"$work/sim$i.out" 2>&1 &
    pids+=($!)
done
for i in $(seq 1 "$walls"); do
    until grep -q '^tcp ' "$work/sim$i.out" 2>/dev/null; do sleep 0.05; done
    sp=$(head -1 "$work/sim$i.out" | sed 's/.*://')
    printf '[w%02d]\nlan = 127.0.0.1:%s\nsize = %s\nframe-port = 127.0.0.1:0\n' "$i" "$sp" "$size" >>"$work/walls.ini"
done
printf '[mqtt]\nhost=127.0.0.1\nport=%s\nclient_id=fleet\n' "$port" >"$work/novud.ini"
XDG_CONFIG_HOME="$work" "${NOVUD:-$root/$build/service/novud}" --walls "$work/walls.ini" \
    --config "$work/novud.ini" --token-dir "$work/state" --no-api >"$work/novud.log" 2>&1 &
pids+=($!)
until [ "$(grep -c 'connected to' "$work/novud.log" 2>/dev/null)" -ge "$walls" ]; do sleep 0.1; done
until [ "$(grep -c 'link: connected' "$work/novud.log" 2>/dev/null)" -ge "$walls" ]; do sleep 0.1; done

mosquitto_sub -p "$port" -F '%U %t %p' -t 'novu/+/power' -t 'novu/+/unit/+/power' \
    -t 'novu/+/result' >"$work/heard" &
pids+=($!)
sleep 1
date +%s.%N >"$work/t_on"
for i in $(seq 1 "$walls"); do
    mosquitto_pub -p "$port" -q 1 -t "novu/w$(printf %02d "$i")/set/power" -m on &
done
wait_results() {
    until [ "$(grep -c '/result ' "$work/heard")" -ge "$1" ]; do sleep 0.2; done
}
wait_results "$walls"
sleep 1
date +%s.%N >"$work/t_off"
for i in $(seq 1 "$walls"); do
    mosquitto_pub -p "$port" -q 1 -t "novu/w$(printf %02d "$i")/set/power" \
        -m '{"power":"off","units":"broadcast"}' &
done
wait_results $((2 * walls))
# Nobody answers a broadcast: the read-back that follows it says off.
for _ in $(seq 1 $((${READBACK_WAIT:-300} * 10))); do
    [ "$(grep -cE '^[0-9.]+ novu/w[0-9]+/power off$' "$work/heard")" -ge "$walls" ] && break
    sleep 0.1
done
python3 - "$work" "$walls" <<'PY'
import sys, collections
work, walls = sys.argv[1], int(sys.argv[2])
t_on = float(open(work + "/t_on").read())
t_off = float(open(work + "/t_off").read())
events = []
for line in open(work + "/heard"):
    stamp, topic, payload = line.rstrip("\n").split(" ", 2)
    events.append((float(stamp), topic, payload))
deadline = 600
rows = []
for i in range(1, walls + 1):
    w = "novu/w%02d/" % i
    unit_on = [t for t, topic, p in events if topic.startswith(w + "unit/") and p == "on" and t < t_off]
    wall_on = [t for t, topic, p in events if topic == w + "power" and p == "on" and t < t_off]
    done = [t for t, topic, p in events if topic == w + "result" and t < t_off]
    wall_off = [t for t, topic, p in events if topic == w + "power" and p == "off" and t > t_off]
    last_unit = max(unit_on) - t_on if unit_on else None
    first_wall = min(wall_on) - t_on if wall_on else None
    off = min(wall_off) - t_off if wall_off else None
    rows.append((w[5:-1], last_unit, first_wall, done[0] - t_on if done else None, off))
print("wall  last unit on  wall power on  result  order   broadcast off read back")
bad = 0
for name, last_unit, first_wall, result, off in rows:
    ok = last_unit is not None and first_wall is not None and first_wall >= last_unit
    bad += not ok
    fmt = lambda v: "   -  " if v is None else "%6.2f" % v
    print("%-4s  %s s      %s s       %s s  %-6s  %s s" % (name, fmt(last_unit), fmt(first_wall), fmt(result), "ok" if ok else "EARLY", fmt(off)))
vals = [r[2] for r in rows if r[2] is not None]
offs = [r[4] for r in rows if r[4] is not None]
if vals:
    print("wall power on: min %.2f s, max %.2f s; walls on before their last unit: %d" % (min(vals), max(vals), bad))
if offs:
    print("broadcast off read back as off on %d of %d walls: min %.2f s, max %.2f s" % (len(offs), walls, min(offs), max(offs)))
PY
