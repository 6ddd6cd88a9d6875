#!/usr/bin/env bash
# Every figure of the speed table, each beside its reference in the same
# run, written to bench/README.md between its two markers (and printed).
# Loopback only; the console's figures on an Xvfb display of their own.
# Not a test: run it by hand, on a machine as quiet as you can get.
#
# usage: scripts/measure.sh [BUILD] [--long]
#   --long  also the console's memory on a babbling line (5 and 20 minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
build="build"
long=0
for arg in "$@"; do
    case "$arg" in
    --long) long=1 ;;
    *) build="$arg" ;;
    esac
done
runs="${RUNS:-300}"
cli="$build/tools/cli/novu-cli"
sim="$build/tools/wallsim/novu-wallsim"
floor="$build/bench/novu_status_floor"
interleave="$build/bench/novu_interleaved_measure"
for p in "$cli" "$sim" "$floor" "$interleave" "$build/service/novud" "$build/bench/novu_traffic_measure" \
    "$build/bench/novu_window_map_measure" "$build/bench/novu_bare_window" "$build/app/novu"; do
    [[ -x "$p" ]] || { echo "build $p first" >&2; exit 1; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"
figures="$work/figures"
: >"$figures"
note() { printf '%s\t%s\n' "$1" "$2" >>"$figures"; echo "$1: $2" >&2; }

# shellcheck source=lib/wallsim.sh
. scripts/lib/wallsim.sh

# --- one unit: the floor program, novu-cli, novu-cli on the console's
# schedule, start-up alone; interleaved round after round, medians
start_sim "$sim" 1x1 "$work/sim.out"
pids+=("$simpid")
"$floor" "$port" >/dev/null
one="--quiet --lan 127.0.0.1:$port --unit 1"
"$interleave" "$runs" "$floor $port" "$cli $one status" "$cli --version" >"$work/one.txt"
"$interleave" "${NOMINAL_RUNS:-5}" "$floor $port" "$cli $one --nominal-timing status" >"$work/nominal.txt"
median_of() { # FILE INDEX
    python3 -c 'import json,sys; print("%.3f" % json.loads(open(sys.argv[1]).read().splitlines()[-1])["medians_ms"][int(sys.argv[2])])' "$1" "$2"
}
note floor_ms "$(median_of "$work/one.txt" 0)"
note cli_status_ms "$(median_of "$work/one.txt" 1)"
note cli_start_ms "$(median_of "$work/one.txt" 2)"
note cli_nominal_ms "$(median_of "$work/nominal.txt" 1)"
kill "$simpid"; wait "$simpid" 2>/dev/null || true

# --- the API on the same kind of wall: status and power on, POST to ended
api=$(python3 bench/measure_api.py "$build" "${API_RUNS:-10}")
for k in answer_ms answer_paced_ms get_ms status_ms power_on_ms; do
    note "api_$k" "$(python3 -c 'import json,sys; print(f"{json.loads(sys.argv[1])[sys.argv[2]]:.2f}")' "$api" "$k")"
done

# --- a 10 x 10 wall read in turn, beside its budget
start_sim "$sim" 10x10 "$work/sim.out"
pids+=("$simpid")
"$interleave" "${ALL_RUNS:-5}" "$cli --quiet --lan 127.0.0.1:$port --size 10x10 --all status" \
    >"$work/all.txt"
note cli_all_ms "$(median_of "$work/all.txt" 0)"
kill "$simpid"; wait "$simpid" 2>/dev/null || true

# --- MQTT publish to submit, when a broker can be started here
if [[ -x "$build/bench/novu_mqtt_submit_measure" ]] && command -v mosquitto >/dev/null; then
    # as installed, then as our scripts start it (set_tcp_nodelay true)
    line=$("$build/bench/novu_mqtt_submit_measure" 100 2>/dev/null | tail -1 || true)
    note mqtt "$(sed -n 's/.*median \([0-9.]*\) ms.*/\1/p' <<<"$line")"
    line=$(NOVU_BROKER_NODELAY=1 "$build/bench/novu_mqtt_submit_measure" 100 2>/dev/null | tail -1 || true)
    note mqtt_nodelay "$(sed -n 's/.*median \([0-9.]*\) ms.*/\1/p' <<<"$line")"
fi

# --- the console on a display of its own
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 &
pids+=("$!")
sleep 1
if command -v openbox >/dev/null; then
    DISPLAY="$display" openbox >/dev/null 2>&1 &
    pids+=("$!")
    sleep 1
fi
export DISPLAY="$display"
cpu_per_frame() { sed -n 's/.*, \([0-9.]*\) ms per frame.*/\1/p'; }
note info_closed "$("$build/bench/novu_traffic_measure" info "${INFO_SECONDS:-20}" 2>/dev/null | cpu_per_frame)"
note info_open "$("$build/bench/novu_traffic_measure" info-view "${INFO_SECONDS:-20}" 2>/dev/null | cpu_per_frame)"
"$build/bench/novu_traffic_measure" idle "${IDLE_SECONDS:-10}" >"$work/idle.txt" 2>/dev/null || true
note idle_bare "$(sed -n 's/^bare window: \([0-9.]*\) wake-ups.*/\1/p' "$work/idle.txt")"
note idle_console "$(sed -n 's/^console, tool windows open: \([0-9.]*\) wake-ups\/s, \([0-9.]*\) ms.*/\1 (\2 ms CPU\/s)/p' "$work/idle.txt")"
note idle_at_once "$(sed -n 's/^console, tool windows opened at once: \([0-9.]*\) wake-ups\/s.*/\1/p' "$work/idle.txt")"
"$build/bench/novu_window_map_measure" "${MAP_RUNS:-15}" "$build/bench/novu_bare_window" \
    "$build/app/novu" >"$work/map.txt" 2>/dev/null || true
note map "$(sed -n 's/.*app\/novu.*(x \([0-9.]*\)).*painted.*(x \([0-9.]*\),.*/\1 \/ \2/p' "$work/map.txt")"
if [[ "$long" == 1 ]]; then
    "$build/bench/novu_traffic_measure" flood 1200 1000 >"$work/flood.txt" 2>/dev/null || true
    note rss "$(sed -n 's/^minute \(5\|20\): rss \([0-9]*\) KiB.*/minute \1 \2 KiB/p' "$work/flood.txt" | sed ':a;N;$!ba;s/\n/, /g')"
fi

# --- the table, into bench/README.md between its markers
python3 - "$figures" bench/README.md "$long" <<'PY'
import re, sys
fig = dict(l.rstrip("\n").split("\t", 1) for l in open(sys.argv[1]) if "\t" in l)
def f(k): return fig.get(k) or "not measured"
def num(k):
    try: return float(fig[k])
    except (KeyError, ValueError): return None
def ratio(a, b):
    x, y = num(a), num(b)
    return f"{x / y:.2f} ×" if x is not None and y else ""
gap = 20
budget = None
if num("api_answer_ms") is not None and num("cli_start_ms") is not None:
    budget = 100 * (num("api_answer_ms") + gap) + num("cli_start_ms")
# The same with the answer time the wall has at the run's own rhythm (both
# ends wake from 20 ms of sleep for every frame).
paced = None
if num("api_answer_paced_ms") is not None and num("cli_start_ms") is not None:
    paced = 100 * (num("api_answer_paced_ms") + gap) + num("cli_start_ms")
rows = [
    ("one-unit `status`, whole process", f"the floor program: {f('floor_ms')} ms",
     "415.5 ms (floor 4.0 ms); 2.19 ms (floor 0.97 ms) with the C++ runtime as shared libraries; 1.188 ms (floor 0.890 ms) as a position-independent program bound lazily", f"`novu-cli` {f('cli_status_ms')} ms", ratio("cli_status_ms", "floor_ms")),
    ("the same on the console's schedule (`--nominal-timing`)", f"the floor program: {f('floor_ms')} ms",
     "", f"{f('cli_nominal_ms')} ms", ratio("cli_nominal_ms", "floor_ms")),
    ("`novu-cli --all status`, 10 × 10", (f"100 × (answer {f('api_answer_ms')} ms + gap {gap} ms) + start-up {f('cli_start_ms')} ms = {budget:.0f} ms" if budget else "")
     + (f"; with the answer time at the run's rhythm ({f('api_answer_paced_ms')} ms) {paced:.0f} ms" if paced else ""),
     "90.6 s; 2023 ms against 2006", f"{f('cli_all_ms')} ms", f"{num('cli_all_ms') / budget:.2f} ×" if budget and num('cli_all_ms') else ""),
    ("API `status`, one unit (POST → ended, kept-alive connection)", f"`novu-cli` {f('cli_status_ms')} ms",
     "912 ms; 1.34 ms beside 2.19", f"{f('api_status_ms')} ms (a GET alone {f('api_get_ms')} ms)", ratio("api_status_ms", "cli_status_ms")),
    ("API `power on`, one unit", "nominal 360 ms", "461 ms", f"{f('api_power_on_ms')} ms", f"{num('api_power_on_ms') / 360:.2f} ×" if num('api_power_on_ms') else ""),
    ("console CPU per frame sent, 10 × 10 INFO loop, view closed / open", "≤ 1.0 ms", "0.81 / 1.25 ms",
     f"{f('info_closed')} / {f('info_open')} ms", ""),
    ("idle console, every tool window open, wake-ups/s of the main thread", f"a bare window in the same process: {f('idle_bare')}",
     "188–304 (whole process, all threads)", f"{f('idle_console')}; opened at once {f('idle_at_once')}", ""),
    ("exec → window mapped / first paint", "a bare `QMainWindow`", "1.12 × / 1.26 ×", f"{f('map')} ×", ""),
    ("MQTT publish → command submitted", "the broker with Nagle off: 0.14 ms", "35.5 ms; 39.6 ms",
     f"{f('mqtt_nodelay')} ms with `set_tcp_nodelay true` ({f('mqtt')} ms as installed)",
     f"{num('mqtt_nodelay') / 0.14:.2f} ×" if num('mqtt_nodelay') else ""),
]
if sys.argv[3] == "1":
    rows.append(("console RSS, data view open, 1,000 lines/s", "flat once the ring is full", "+2.8 MB a minute", f("rss"), ""))
else:
    rows.append(("console RSS, data view open, 1,000 lines/s (`--long`)", "flat once the ring is full", "+2.8 MB a minute", "not run", ""))
table = ["| Measure | Reference, same run | Before | Now | Ratio |", "|---|---|---|---|---|"]
table += ["| " + " | ".join(r) + " |" for r in rows]
text = "\n".join(table)
print(text)
readme = open(sys.argv[2]).read()
begin, end = "<!-- measure.sh: begin -->", "<!-- measure.sh: end -->"
block = f"{begin}\n{text}\n{end}"
if begin in readme:
    readme = re.sub(re.escape(begin) + ".*?" + re.escape(end), lambda m: block, readme, flags=re.S)
else:
    readme += "\n## The speed table (`scripts/measure.sh`)\n\n" + block + "\n"
open(sys.argv[2], "w").write(readme)
PY
