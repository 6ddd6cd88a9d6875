#!/usr/bin/env bash
# Builds the console and the wall simulator, starts a simulated 4 x 3 wall on
# 127.0.0.1:9761 and the console with the demo's own configuration, which
# points at it. Connect with Ctrl+C and choose "Open Last Design". The
# simulator stops when the console exits.
#
#   bash scripts/run-console.sh            go on with the configuration of the last run
#   bash scripts/run-console.sh --fresh    start again from the seeded 4 x 3 design
#
# The configuration lives in demo-config/ of the project (ignored by git):
# the console writes it at every disconnect and exit, so "Open Last Design"
# brings back what the last run left.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ROOT}/build-release"
DEMO="${ROOT}/demo-config"
SEED="${ROOT}/scripts/demo-4x3.ini"
PORT=9761

FRESH=0
for arg in "$@"; do
    case "${arg}" in
    --fresh) FRESH=1 ;;
    -h | --help)
        sed -n '2,12s/^# \{0,1\}//p' "$0"
        exit 0
        ;;
    *)
        echo "Unknown option: ${arg} (try --help)" >&2
        exit 2
        ;;
    esac
done

# Everything up to the build runs once, before the script enters its
# network namespace (which has no network for apt-get anyway).
if [[ "${NOVU_ISOLATED:-}" != 1 ]]; then
    PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libgl-dev libfontconfig-dev libgtest-dev iputils-ping)
    source "${ROOT}/scripts/lib/ensure-packages.sh"
    ensure_packages "${PACKAGES[@]}"

    if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
        echo "There is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)."
        echo "The console is a desktop program. A virtual display with a window manager:"
        echo "    apt-get install -y xvfb openbox x11vnc"
        echo "    Xvfb :1 -screen 0 1280x1024x24 & sleep 1; DISPLAY=:1 openbox & x11vnc -display :1 -localhost -forever -quiet >/dev/null 2>&1 &"
        echo "then run DISPLAY=:1 $0 and watch it with a VNC viewer on 127.0.0.1:5900."
        exit 1
    fi

    # Configured once; later builds re-run CMake by themselves when a
    # CMakeLists.txt changed, and do nothing when nothing did.
    if [[ ! -f "${BUILD}/CMakeCache.txt" ]]; then
        (cd "${ROOT}" && cmake --preset release)
    fi
    cmake --build "${BUILD}" --target novu novu-wallsim

    # The console and the simulator run in a network namespace of their own
    # that has only loopback (when this machine allows one), so that a
    # mistaken address in the settings fails here instead of leaving the
    # machine. The display is reached through its socket file, which the
    # namespace does not hide.
    if [[ "${DISPLAY:-:}" == :* ]]; then
        if [[ $(id -u) -eq 0 ]] && unshare -n true 2>/dev/null; then
            exec env NOVU_ISOLATED=1 unshare -n bash -c 'ip link set lo up 2>/dev/null; exec bash "$0" "$@"' "$0" "$@"
        elif unshare -rn true 2>/dev/null; then
            exec env NOVU_ISOLATED=1 unshare -rn bash -c 'ip link set lo up 2>/dev/null; exec bash "$0" "$@"' "$0" "$@"
        fi
        echo "Not isolated: this machine allows no network namespace (unshare), so the console can reach the network."
    else
        echo "Not isolated: the display ${DISPLAY} is reached over the network, so the console runs without a namespace of its own."
    fi
fi

INI_DIR="${DEMO}/Local AppWizard-Generated Applications"
if ((FRESH)); then
    rm -f "${INI_DIR}/NOVU.ini"
fi
mkdir -p "${INI_DIR}"
if [[ ! -f "${INI_DIR}/NOVU.ini" ]]; then
    cp "${SEED}" "${INI_DIR}/NOVU.ini"
    echo "Configuration seeded with a 4 x 3 design: ${INI_DIR}/NOVU.ini"
fi

# Qt wants a private runtime folder; without one it warns at every start.
RUNTIME_DIR=""
if [[ -z "${XDG_RUNTIME_DIR:-}" || ! -d "${XDG_RUNTIME_DIR}" ]]; then
    RUNTIME_DIR="$(mktemp -d "${TMPDIR:-/tmp}/novu-runtime.XXXXXX")"
    export XDG_RUNTIME_DIR="${RUNTIME_DIR}"
fi

# The simulated units start as the stored design left them, so that "Open
# Last Design" shows what the wall shows.
"${BUILD}/tools/wallsim/novu-wallsim" --tcp "${PORT}" --size 4x3 --design "${INI_DIR}/NOVU.ini" &
SIM_PID=$!
cleanup() {
    kill "${SIM_PID}" 2>/dev/null || true
    wait "${SIM_PID}" 2>/dev/null || true
    if [[ -n "${RUNTIME_DIR}" ]]; then
        rm -rf "${RUNTIME_DIR}"
    fi
}
trap cleanup EXIT

echo "Wall simulator on 127.0.0.1:${PORT} (pid ${SIM_PID})."
echo "In the console: Ctrl+C connects; choose \"Open Last Design\" for the 4 x 3 wall."
# The update-history file goes into the current folder: the demo's.
cd "${DEMO}"
XDG_CONFIG_HOME="${DEMO}" "${BUILD}/app/novu"
