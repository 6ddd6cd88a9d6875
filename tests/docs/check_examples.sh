#!/usr/bin/env bash
# Runs every shell example of the README, of docs/ and of the man pages' EXAMPLES as a
# reader would paste it, so that an example that no longer works fails the
# suite. Each block runs with `bash -e` in a folder of its own, with the
# built programs on PATH, in a network namespace that has only loopback. The
# machine is set up as the examples assume: a simulated 4 x 3 wall on
# 127.0.0.1:9761 (the console's LAN port) and a second one on 9762, a
# console configuration that names the first and a wall file that names both
# (lobby and hall). A block that starts novu-wallsim itself brings its own
# wall and gets none of these. Crontab lines run their command, which must
# print nothing (cron would mail it).
#
# A Markdown block is left out only when the line before its fence says so:
#   <!-- examples: not run (REASON) -->
# and the reason is printed. A man page has no such marker: every EXAMPLES
# block runs.
# usage: check_examples.sh SOURCE_DIR PROGRAM_DIR...
set -uo pipefail
source_dir="$1"
shift
program_dirs=("$@")

# Into a namespace of our own first: the examples use fixed ports.
if [[ "${NOVU_EXAMPLES_ISOLATED:-}" != 1 ]]; then
    export NOVU_EXAMPLES_ISOLATED=1
    if [[ "$(id -u)" -eq 0 ]] && unshare -n true 2>/dev/null; then
        exec unshare -n bash "$0" "$source_dir" "$@"
    elif unshare -rn true 2>/dev/null; then
        exec unshare -rn bash "$0" "$source_dir" "$@"
    fi
    echo "no network namespace can be made here: the examples are not run"
    exit 77
fi
ip link set lo up 2>/dev/null || true

work="$(mktemp -d "${TMPDIR:-/tmp}/novu-examples.XXXXXX")"
sims=()
cleanup() {
    for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

path="$(IFS=:; echo "${program_dirs[*]}"):$PATH"
blocks="$work/blocks"
mkdir -p "$blocks"

# Markdown: fenced sh/bash/shell blocks, each to a file named after where it
# starts; a marked block goes to a .skip file holding its reason.
extract_markdown() {
    local file="$1" tag="$2"
    awk -v out="$blocks" -v tag="$tag" '
        /^<!-- examples: not run \(.*\) -->$/ { reason = $0; sub(/^<!-- examples: not run \(/, "", reason); sub(/\) -->$/, "", reason); next }
        !inside && /^```(sh|bash|shell)$/ {
            inside = 1; name = sprintf("%s/%s-%04d", out, tag, NR)
            target = reason != "" ? name ".skip" : name ".sh"
            if (reason != "") print reason > target
            reason = ""; next
        }
        inside && /^```$/ { inside = 0; close(target); next }
        inside { if (target ~ /\.sh$/) print > target; next }
        { reason = "" }
    ' "$file"
}

# A man page: the .nf ... .fi blocks of EXAMPLES, with roff's escapes undone.
extract_man() {
    local file="$1" tag="$2"
    awk -v out="$blocks" -v tag="$tag" '
        /^\.SH / { examples = ($0 ~ /^\.SH EXAMPLES/); next }
        examples && /^\.nf/ { inside = 1; target = sprintf("%s/%s-%04d.sh", out, tag, NR); next }
        examples && /^\.fi/ { inside = 0; close(target); next }
        examples && inside {
            line = $0
            gsub(/\\-/, "-", line); gsub(/\\\(aq/, "\047", line); gsub(/\\e/, "\\", line)
            gsub(/\\f[BIRP]/, "", line); gsub(/\\&/, "", line)
            print line > target
        }
    ' "$file"
}

extract_markdown "$source_dir/README.md" README.md
for doc in "$source_dir"/docs/*.md; do
    extract_markdown "$doc" "docs_$(basename "$doc")"
done
for page in "$source_dir"/packaging/man/*.1.in; do
    extract_man "$page" "$(basename "$page" .in)"
done

# Crontab lines (five time fields, then a command) become their command,
# checked for silence.
cron_to_shell() {
    awk '
        /^[0-9*][0-9*,\/-]* +[0-9*][0-9*,\/-]* +[0-9*][0-9*,\/-]* +[0-9*][0-9*,\/-]* +[0-9*][0-9*,\/-]* +[^ ]/ {
            command = $0
            for (i = 0; i < 5; i++) sub(/^[^ ]+ +/, "", command)
            gsub(/\047/, "\047\\\047\047", command)
            print "__cron \047" command "\047"
            next
        }
        { print }
    '
}

start_sim() { # start_sim PORT: a 4 x 3 wall on 127.0.0.1:PORT
    local log="$work/sim-$1.log"
    PATH="$path" novu-wallsim --tcp "$1" --size 4x3 >"$log" 2>&1 &
    sims+=($!)
    for _ in $(seq 300); do
        grep -q "^tcp 127.0.0.1:$1" "$log" && return 0
        sleep 0.1
    done
    echo "FAIL: the simulator on port $1 did not start: $(cat "$log")"
    return 1
}

failures=0
ran=0
skipped=()
for block in $(ls "$blocks" | sort); do
    name="${block%.*}"
    where="${name%-*}:$((10#${name##*-}))"
    if [[ "$block" == *.skip ]]; then
        skipped+=("$where ($(cat "$blocks/$block"))")
        continue
    fi
    dir="$work/run/$name"
    home="$dir/home"
    config="$home/.config"
    mkdir -p "$dir" "$config/novu" "$config/Local AppWizard-Generated Applications"
    own_wall=0
    grep -q 'novu-wallsim' "$blocks/$block" && own_wall=1
    if ((own_wall == 0)); then
        cp "$source_dir/scripts/demo-4x3.ini" "$config/Local AppWizard-Generated Applications/NOVU.ini"
        printf '[lobby]\nlan = 127.0.0.1:9761\nsize = 4x3\n[hall]\nlan = localhost:9762\nsize = 4x3\n' \
            >"$config/novu/walls.ini"
        start_sim 9761 && start_sim 9762 || { failures=$((failures + 1)); continue; }
    fi
    {
        # Whatever the block started in the background ends with it.
        echo 'trap '"'"'rc=$?; set +e; kill $(jobs -p) 2>/dev/null; wait; exit $rc'"'"' EXIT'
        echo '__cron() {'
        echo '    local said'
        echo '    said="$(bash -c "$1" 2>&1)" || { echo "cron line failed: $1: $said" >&2; return 1; }'
        echo '    [[ -z "$said" ]] || { echo "cron line printed (cron would mail it): $1: $said" >&2; return 1; }'
        echo '}'
        cron_to_shell <"$blocks/$block"
    } >"$dir/block.sh"
    # The bound only keeps a broken example from hanging the suite.
    (cd "$dir" && HOME="$home" XDG_CONFIG_HOME="$config" PATH="$path" QT_QPA_PLATFORM=offscreen \
        timeout 120 bash -e block.sh >"$dir/out" 2>&1 </dev/null)
    rc=$?
    ran=$((ran + 1))
    if ((rc != 0)); then
        failures=$((failures + 1))
        echo "FAIL: $where ended with $rc:"
        sed 's/^/    | /' "$blocks/$block"
        sed 's/^/    > /' "$dir/out"
    else
        echo "ok: $where"
    fi
    for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null; done
    wait "${sims[@]}" 2>/dev/null
    sims=()
done

for s in "${skipped[@]}"; do
    echo "not run: $s"
done
if ((failures)); then
    echo "$failures of $ran example blocks failed"
    exit 1
fi
echo "all $ran example blocks ran"
