#!/usr/bin/env bash
# systemd's own check of the wall service's units, with ExecStart pointed at
# the built program (the installed path need not exist at build time). The
# user unit is checked in the system manager's terms: its keys are the same.
# The system unit must also rate below 3.7 in `systemd-analyze security`
# (Debian's chrony, the best-hardened comparable daemon), and neither unit
# may restart novud on the statuses it ends with for a bad option or file.
# usage: check_units.sh SYSTEMD_ANALYZE NOVUD UNIT...
set -uo pipefail
analyze="$1"
novud="$2"
shift 2
dir="$(mktemp -d "${TMPDIR:-/tmp}/novud-units.XXXXXX")"
trap 'rm -rf "$dir"' EXIT
failures=0

# The statuses novud gives for a bad option and for a bad wall file.
"$novud" --no-such-option 2>/dev/null
usage=$?
printf '[lobby]\nsize = 2x2\n' >"$dir/walls.ini"
"$novud" --walls "$dir/walls.ini" --no-api 2>/dev/null
config=$?

for unit in "$@"; do
    name="$(basename "$(dirname "$unit")")-$(basename "$unit")"
    sed "s|^ExecStart=[^ ]*novud|ExecStart=$novud|" "$unit" >"$dir/$name"
    grep -q "^ExecStart=$novud" "$dir/$name" || { echo "FAIL: $unit has no ExecStart of novud"; failures=$((failures + 1)); }
    grep -qx 'Type=notify' "$dir/$name" || { echo "FAIL: $unit is not Type=notify"; failures=$((failures + 1)); }
    grep -qx 'Restart=on-failure' "$dir/$name" || { echo "FAIL: $unit does not restart on failure"; failures=$((failures + 1)); }
    prevent="$(sed -n 's/^RestartPreventExitStatus=//p' "$dir/$name")"
    for status in "$usage" "$config"; do
        [[ " $prevent " == *" $status "* ]] ||
            { echo "FAIL: $unit restarts novud after exit status $status"; failures=$((failures + 1)); }
    done
    if ! out="$("$analyze" verify --man=no "$dir/$name" 2>&1)"; then
        echo "FAIL: systemd-analyze verify $unit:"
        echo "$out"
        failures=$((failures + 1))
    elif [[ -n "$out" ]]; then
        echo "FAIL: systemd-analyze verify $unit warns:"
        echo "$out"
        failures=$((failures + 1))
    fi
done

# The exposure of the system unit, as systemd rates it without a manager.
system="$dir/system-novud.service"
if [[ -f "$system" ]]; then
    line="$("$analyze" security --offline=yes "$system" 2>&1 | grep 'Overall exposure level')"
    figure="$(sed -n 's/.*: \([0-9.]*\) .*/\1/p' <<<"$line")"
    if [[ -z "$figure" ]]; then
        echo "FAIL: systemd-analyze security gave no figure: $line"
        failures=$((failures + 1))
    elif awk -v f="$figure" 'BEGIN { exit !(f >= 3.7) }'; then
        echo "FAIL: the system unit's exposure is $figure, not below 3.7"
        "$analyze" security --offline=yes "$system" | grep '✗'
        failures=$((failures + 1))
    else
        echo "system unit exposure $figure"
    fi
fi
((failures == 0)) && echo "units in order: $#"
exit $((failures != 0))
