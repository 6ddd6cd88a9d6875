#!/usr/bin/env bash
# Installs what the build needs (Debian 12, as root), builds everything, runs
# every test, then runs the Qt-free libraries' tests and the wall service's
# tests again under ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

packages=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
          qt6-base-dev qt6-base-dev-tools libgl-dev libfontconfig-dev iproute2 util-linux iputils-ping clang-format
          desktop-file-utils nlohmann-json3-dev mosquitto mosquitto-clients libmosquitto-dev
          pkg-config openssl libboost1.81-dev qt6-websockets-dev libsystemd-dev curl systemd
          chromium chromium-driver python3-selenium)
source "$(dirname "${BASH_SOURCE[0]}")/lib/ensure-packages.sh"
ensure_packages "${packages[@]}"

# The tree stays as the project's .clang-format lays it out.
if ! git -C "$root" ls-files '*.cpp' '*.h' | (cd "$root" && xargs clang-format --dry-run -Werror); then
    echo "clang-format: the files above are not formatted (run clang-format -i on them)" >&2
    exit 1
fi

# Every core unless the caller says otherwise (CMAKE_BUILD_PARALLEL_LEVEL).
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset main >/dev/null
cmake --build --preset main 2>&1 | tee "$root/build/build.log"

cmake --preset sanitizers >/dev/null
cmake --build --preset sanitizers 2>&1 | tee "$root/build-asan/build.log"

# A build prints no warning (the compiler's own, CMake's, the linker's): each
# one is fixed where it is, not silenced. What was compiled in this run is
# what the logs hold, so a first build checks the whole tree.
if grep -n -E 'warning:|CMake Warning' "$root/build/build.log" "$root/build-asan/build.log"; then
    echo "the build printed the warnings above" >&2
    exit 1
fi

# The wall service and its tests too (not the console): its own targets only,
# which keeps this a minute or two rather than a second whole build.
cmake --preset sanitizers-service >/dev/null
cmake --build --preset sanitizers-service

# The tests run in a network namespace that has only loopback, so that a
# mistaken address fails here instead of leaving the machine.
isolated() {
    local cmd="ip link set lo up 2>/dev/null || true; $*"
    if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
        unshare -n bash -c "$cmd"
    elif unshare -rn true 2>/dev/null; then
        unshare -rn bash -c "$cmd"
    else
        bash -c "$*"
    fi
}

export QT_QPA_PLATFORM=offscreen
isolated "cd '$root/build' && ctest --output-on-failure -j4"
isolated "cd '$root/build-asan' && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j4"
isolated "cd '$root/build-asan-service' && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest -L service -E '^service\.console$' --output-on-failure -j4"
