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
cat >"$work/floor.cpp" <<'CPP'
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
int main(int argc, char** argv) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(std::atoi(argv[1])));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 1;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The status request to unit 1, as novu-cli --trace shows it.
    const uint8_t frame[] = {0x02, 0x87, 0x02, 0x01, 0x01, 0x03};
    if (write(fd, frame, sizeof frame) != ssize_t(sizeof frame)) return 1;
    uint8_t in[512];
    std::size_t got = 0;
    while (got < sizeof in) {
        const ssize_t n = read(fd, in + got, sizeof in - got);
        if (n <= 0) return 1;
        got += std::size_t(n);
        if (got >= 3 && got >= std::size_t(in[2]) + 5) break;
    }
    std::printf("%zu bytes\n", got);
    return 0;
}
CPP
"${CXX:-c++}" -O2 -o "$work/floor" "$work/floor.cpp"

start_sim() {
    "$sim" --tcp 0 --size "$1" >"$work/sim.out" 2>&1 &
    simpid=$!
    for _ in $(seq 100); do
        port=$(sed -n 's/^tcp 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sim.out" | head -1)
        [[ -n "$port" ]] && return 0
        sleep 0.05
    done
    echo "the simulator did not start" >&2
    exit 1
}

start_sim 1x1
timeout 5 "$work/floor" "$port" >/dev/null || { echo "the floor program got no answer" >&2; exit 1; }
hyperfine -N --warmup 5 --runs "$runs" --export-json "$work/one.json" \
    "$work/floor $port" "$cli --quiet --lan 127.0.0.1:$port --unit 1 status" >/dev/null 2>&1
kill "$simpid"; wait "$simpid" 2>/dev/null || true

start_sim 10x10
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
