#!/usr/bin/env bash
# Builds the console and the wall simulator, starts a simulated 4 x 3 wall on
# 127.0.0.1:9761 and the console with a private configuration that points at
# it. Connect with Ctrl+C. The simulator stops when the console exits.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ROOT}/build-release"
PORT=9761

PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libgl-dev libgtest-dev iputils-ping xvfb xauth)
missing=()
for pkg in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$pkg")
done
if ((${#missing[@]})); then
    if [[ $(id -u) -ne 0 ]]; then
        echo "Missing packages: ${missing[*]}" >&2
        echo "Install them as root: apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "There is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)."
    echo "The console is a desktop program. Run this script under a virtual display:"
    echo "    xvfb-run -a -s '-screen 0 1280x800x24' $0"
    exit 1
fi

cmake -S "${ROOT}" -B "${BUILD}" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOVU_BENCH=OFF
cmake --build "${BUILD}" --target novu novu-wallsim

# The console and the simulator run in a network namespace of their own that
# has only loopback (when this machine allows one), so that a mistaken address
# in the settings fails here instead of leaving the machine. The display is
# reached through its socket file, which the namespace does not hide.
if [[ "${NOVU_ISOLATED:-}" != 1 && "${DISPLAY:-:}" == :* ]]; then
    if [[ $(id -u) -eq 0 ]] && unshare -n true 2>/dev/null; then
        exec env NOVU_ISOLATED=1 unshare -n bash -c 'ip link set lo up 2>/dev/null; exec bash "$0" "$@"' "$0" "$@"
    elif unshare -rn true 2>/dev/null; then
        exec env NOVU_ISOLATED=1 unshare -rn bash -c 'ip link set lo up 2>/dev/null; exec bash "$0" "$@"' "$0" "$@"
    fi
fi

CONFIG_HOME="$(mktemp -d "${TMPDIR:-/tmp}/novu-config.XXXXXX")"
INI_DIR="${CONFIG_HOME}/Local AppWizard-Generated Applications"
mkdir -p "${INI_DIR}"
cat >"${INI_DIR}/NOVU.ini" <<INI
[Config]
RegLoadExist=1
ComPort=0
IPaddress=127.0.0.1
Xnum=4
Ynum=3
INI

"${BUILD}/tools/wallsim/novu-wallsim" --tcp "${PORT}" --size 4x3 &
SIM_PID=$!
cleanup() {
    kill "${SIM_PID}" 2>/dev/null || true
    wait "${SIM_PID}" 2>/dev/null || true
    rm -rf "${CONFIG_HOME}"
}
trap cleanup EXIT

echo "Wall simulator on 127.0.0.1:${PORT} (pid ${SIM_PID}); press Ctrl+C in the console to connect."
cd "${CONFIG_HOME}"
XDG_CONFIG_HOME="${CONFIG_HOME}" "${BUILD}/app/novu"
