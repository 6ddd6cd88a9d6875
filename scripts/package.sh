#!/usr/bin/env bash
# Builds the Debian package of NOVU (CPack) in build-package/ and checks it:
# the control data, the files, desktop-file-validate and lintian. Run as root,
# it then installs the package with apt, checks the installed programs and
# removes the package again, checking that nothing of it is left.
#   bash scripts/package.sh [--no-install]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build-package"
install_check=1
[[ "${1:-}" == --no-install ]] && install_check=0

packages=(cmake g++ make libgtest-dev libgmock-dev qt6-base-dev qt6-base-dev-tools libgl-dev libfontconfig-dev
          dpkg-dev file lintian desktop-file-utils librsvg2-bin man-db nlohmann-json3-dev
          libboost1.81-dev qt6-websockets-dev libsystemd-dev pkg-config libmosquitto-dev)
source "$(dirname "${BASH_SOURCE[0]}")/lib/ensure-packages.sh"
ensure_packages "${packages[@]}"

echo "== icons"
bash packaging/icons/render.sh --check
echo "the PNG icons match novu.svg"

echo "== build"
# Debian's way: no build type of CMake's own, the flags (hardening included)
# from dpkg-buildflags, installed under /usr.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# The build date in the About box and the changelog is the last commit's, so
# that the same commit gives the same package.
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH
cmake --preset package \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
# Every core unless the caller says otherwise (CMAKE_BUILD_PARALLEL_LEVEL).
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --build --preset package --target novu_package_inputs
rm -f "$build"/novu_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/novu_*.deb)
echo "built $(basename "$deb")"

echo "== control"
dpkg-deb --field "$deb"
echo "== files"
dpkg-deb --contents "$deb" | awk '{ print $1, $2, $6 }'

echo "== desktop-file-validate"
unpacked=$(mktemp -d "${TMPDIR:-/tmp}/novu-deb.XXXXXX")
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked"
report=$(desktop-file-validate "$unpacked/usr/share/applications/novu.desktop" 2>&1) ||
    { echo "$report" >&2; exit 1; }
echo "novu.desktop: no errors${report:+; }${report:-, no warnings or hints}"

echo "== lintian"
# Errors fail the script; warnings and notes are shown for the record.
lintian --info --display-info --fail-on error "$deb" || { echo "lintian found errors" >&2; exit 1; }
echo "lintian: no errors"

echo "== dependencies in Debian"
depends=$(dpkg-deb --field "$deb" Depends)
# The console needs Qt's platform plugins to start; a Recommends would leave
# them out of an install without recommendations.
if ! tr ',' '\n' <<<"$depends" | grep -qx ' *qt6-qpa-plugins'; then
    echo "the package does not depend on qt6-qpa-plugins" >&2
    exit 1
fi
for dep in $(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/ //g' | sort -u); do
    apt-cache show "$dep" >/dev/null 2>&1 || { echo "no Debian package $dep" >&2; exit 1; }
    echo "$dep $(apt-cache policy "$dep" | sed -n 's/ *Candidate: //p')"
done

if ((install_check == 0)); then
    exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "not root: the install check is skipped (run as root, or pass --no-install)"
    exit 0
fi
if dpkg-query -W -f='${Status}' novu 2>/dev/null | grep -q 'install ok installed'; then
    echo "novu is already installed here: the install check is skipped" >&2
    exit 1
fi

echo "== apt install"
# Without recommendations, as a minimal system installs it: whatever the
# console needs to start must be a dependency.
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
dpkg-query -W -f='${Package} ${Version} ${Status}\n' novu
mapfile -t files < <(dpkg -L novu)
problems=0
for program in $(dpkg -L novu | sed -n 's|^/usr/bin/||p'); do
    echo "$program --version: $(env -u DISPLAY -u WAYLAND_DISPLAY "/usr/bin/$program" --version)"
    if ldd "/usr/bin/$program" | grep -q 'not found'; then
        echo "$program misses a library" >&2
        problems=1
    fi
done
# The installed console starts (offscreen, with a private configuration, in a
# namespace with loopback only) and keeps running until it is stopped.
config=$(mktemp -d "${TMPDIR:-/tmp}/novu-config.XXXXXX")
set +e
XDG_CONFIG_HOME="$config" QT_QPA_PLATFORM=offscreen unshare -n timeout 3 /usr/bin/novu
rc=$?
set -e
rm -rf "$config"
if [ "$rc" -eq 124 ]; then
    echo "/usr/bin/novu ran until stopped"
else
    echo "/usr/bin/novu ended with $rc" >&2
    problems=1
fi

echo "== apt remove"
DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq novu >/dev/null
if dpkg-query -W -f='${Status}' novu 2>/dev/null | grep -q 'installed'; then
    echo "novu is still installed" >&2
    problems=1
fi
left=0
for f in "${files[@]}"; do
    if [[ -f "$f" || -L "$f" ]]; then
        echo "left behind: $f" >&2
        left=1
    elif [[ -d "$f" && "$f" == */novu ]]; then
        echo "left behind: $f/" >&2
        left=1
    fi
done
((left)) && problems=1
((problems)) && exit 1
echo "installed, run and removed cleanly (${#files[@]} paths)"
