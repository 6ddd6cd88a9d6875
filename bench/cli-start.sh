#!/usr/bin/env bash
# Start-up of `novu-cli --help` and `--version` beside a trivial C++ program
# built the same way (the floor any C++ program pays), with hyperfine, plus
# the shared libraries each loads. Whole-process times; not a test.
# usage: bench/cli-start.sh [NOVU_CLI] [RUNS]
set -euo pipefail
cli="${1:-build/tools/cli/novu-cli}"
runs="${2:-300}"
[[ -x "$cli" ]] || { echo "no novu-cli at $cli: build it first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is needed (apt-get install hyperfine)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The trivial program: the C++ runtime, one line out.
cat >"$work/trivial.cpp" <<'CPP'
#include <iostream>
int main() { std::cout << "usage: trivial\n"; }
CPP
"${CXX:-c++}" -O2 -o "$work/trivial" "$work/trivial.cpp"

# The store the tool reads, in a folder of this run's own.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Local AppWizard-Generated Applications"
printf '[Config]\nRegLoadExist=1\nComPort=0\nIPaddress=127.0.0.1\n' \
    >"$XDG_CONFIG_HOME/Local AppWizard-Generated Applications/NOVU.ini"

for what in "$work/trivial" "$cli --help" "$cli --version"; do
    # shellcheck disable=SC2086
    libs=$(LD_DEBUG=libs $what 2>&1 >/dev/null | grep -c 'calling init:' || true)
    qt=$(ldd ${what%% *} | grep -c 'libQt' || true)
    echo "${what##*/}: $libs libraries initialised, $qt Qt libraries linked"
done
hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/times.json" \
    "$work/trivial" "$cli --help" "$cli --version" >/dev/null 2>&1
# Medians, and each against the trivial program's.
python3 - "$work/times.json" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
floor = statistics.median(results[0]["times"])
for r in results:
    m = statistics.median(r["times"])
    name = r["command"].rsplit("/", 1)[-1]
    print(f"{name:24} median {m * 1000:6.2f} ms  min {min(r['times']) * 1000:6.2f} ms  x{m / floor:.2f}")
PY
