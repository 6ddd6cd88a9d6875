#!/usr/bin/env bash
# Runs scripts/api-probes.py in a network namespace that has only loopback,
# so that no probe can reach beyond this machine.
# usage: scripts/api-probes.sh [ARGS of api-probes.py]
set -euo pipefail
cd "$(dirname "$0")/.."
args=$(printf '%q ' "$@")
if [ "$(id -u)" -eq 0 ]; then
    exec unshare -n bash -c "ip link set lo up; python3 scripts/api-probes.py $args"
fi
exec unshare -rn bash -c "ip link set lo up; python3 scripts/api-probes.py $args"
