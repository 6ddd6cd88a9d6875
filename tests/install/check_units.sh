#!/usr/bin/env bash
# systemd's own check of the wall service's units, with ExecStart pointed at
# the built program (the installed path need not exist at build time). The
# user unit is checked in the system manager's terms: its keys are the same.
# usage: check_units.sh SYSTEMD_ANALYZE NOVUD UNIT...
set -uo pipefail
analyze="$1"
novud="$2"
shift 2
dir="$(mktemp -d "${TMPDIR:-/tmp}/novud-units.XXXXXX")"
trap 'rm -rf "$dir"' EXIT
failures=0
for unit in "$@"; do
    name="$(basename "$(dirname "$unit")")-$(basename "$unit")"
    sed "s|^ExecStart=[^ ]*novud|ExecStart=$novud|" "$unit" >"$dir/$name"
    grep -q "^ExecStart=$novud" "$dir/$name" || { echo "FAIL: $unit has no ExecStart of novud"; failures=$((failures + 1)); }
    grep -qx 'Type=notify' "$dir/$name" || { echo "FAIL: $unit is not Type=notify"; failures=$((failures + 1)); }
    grep -qx 'Restart=on-failure' "$dir/$name" || { echo "FAIL: $unit does not restart on failure"; failures=$((failures + 1)); }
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
((failures == 0)) && echo "units in order: $#"
exit $((failures != 0))
