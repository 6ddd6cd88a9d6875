#!/usr/bin/env bash
# Builds the Debian package of NOVU (CPack) in build-package/ and checks it:
# the control data, the files, the maintainer scripts and conffiles, the wall
# service's units (systemd-analyze verify and security), desktop-file-validate
# and lintian. Run as root, it then installs the package with dpkg, checks the
# installed programs and the service's setup (none of it needs a running
# systemd), upgrades it over itself, removes it and purges it, checking what
# each step leaves.
#   bash scripts/package.sh [--no-install]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build-package"
install_check=1
[[ "${1:-}" == --no-install ]] && install_check=0

packages=(cmake g++ make libgtest-dev libgmock-dev qt6-base-dev qt6-base-dev-tools libgl-dev libfontconfig-dev
          dpkg-dev file lintian desktop-file-utils librsvg2-bin man-db nlohmann-json3-dev
          libboost1.81-dev qt6-websockets-dev libsystemd-dev pkg-config libmosquitto-dev systemd
          init-system-helpers util-linux)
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

unpacked=$(mktemp -d "${TMPDIR:-/tmp}/novu-deb.XXXXXX")
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked"
dpkg-deb --control "$deb" "$unpacked/DEBIAN"

echo "== maintainer scripts and conffiles"
ls -l "$unpacked/DEBIAN" | awk 'NR > 1 { print $1, $NF }'
for script in postinst prerm postrm; do
    [[ -x "$unpacked/DEBIAN/$script" ]] || { echo "no executable $script" >&2; exit 1; }
    sh -n "$unpacked/DEBIAN/$script"
done
grep -q 'deb-systemd-helper enable novud.service' "$unpacked/DEBIAN/postinst" ||
    { echo "postinst does not enable novud.service" >&2; exit 1; }
echo "conffiles:"
sed 's/^/  /' "$unpacked/DEBIAN/conffiles"
for conf in /etc/novu/walls.ini /etc/novu/novud.ini; do
    grep -qx "$conf" "$unpacked/DEBIAN/conffiles" || { echo "$conf is no conffile" >&2; exit 1; }
    [[ -f "$unpacked$conf" ]] || { echo "$conf is not in the package" >&2; exit 1; }
done

echo "== units"
# systemd-analyze reads the units as they are shipped; verify needs the
# program the unit starts, so ExecStart points into the unpacked tree here.
for unit in system/novud.service user/novud.service; do
    sed "s|^ExecStart=/usr/bin/novud|ExecStart=$unpacked/usr/bin/novud|" \
        "$unpacked/usr/lib/systemd/$unit" >"$unpacked/${unit%%/*}-novud.service"
    systemd-analyze verify --man=no "$unpacked/${unit%%/*}-novud.service"
    echo "$unit: systemd-analyze verify: no complaints"
done
systemd-analyze security --offline=yes "$unpacked/system-novud.service" | grep 'Overall exposure'
grep -E '^(ExecStart|User|RestartPreventExitStatus|LimitNOFILE|CapabilityBoundingSet|NoNewPrivileges|ProtectSystem|ProtectHome|PrivateTmp|DevicePolicy|DeviceAllow|RestrictAddressFamilies|SystemCallFilter|MemoryDenyWriteExecute)=' \
    "$unpacked/usr/lib/systemd/system/novud.service" | sed 's/^/  /'

echo "== desktop-file-validate"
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

echo "== dpkg -i"
# dpkg alone, then apt for the dependencies it names, without
# recommendations, as a minimal system installs it: whatever the console
# needs to start must be a dependency.
if ! dpkg -i "$deb" >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get install -f -y -qq --no-install-recommends >/dev/null
fi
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

echo "== the wall service's setup"
check() { # check WHAT COMMAND...: says WHAT, and counts a problem when COMMAND fails
    local what="$1"
    shift
    if "$@"; then echo "ok: $what"; else echo "NOT: $what" >&2; problems=1; fi
}
check "novud's user exists, in dialout" bash -c 'id -nG novud | grep -qw dialout'
check "the conffiles are registered" bash -c \
    "dpkg-query -W -f='\${Conffiles}' novu | grep -q '/etc/novu/walls.ini' &&
     dpkg-query -W -f='\${Conffiles}' novu | grep -q '/etc/novu/novud.ini'"
check "novud.service is enabled (multi-user.target wants it)" \
    test -L /etc/systemd/system/multi-user.target.wants/novud.service
check "systemd-analyze verify of the installed unit" systemd-analyze verify --man=no novud.service
systemd-analyze security --offline=yes /usr/lib/systemd/system/novud.service | grep 'Overall exposure'
# The unit's command as its user, without privileges: it idles on the
# shipped files. (The rest of the sandbox needs systemd to run.)
log=$(mktemp "${TMPDIR:-/tmp}/novud-log.XXXXXX")
exec_start=$(sed -n 's/^ExecStart=//p' /usr/lib/systemd/system/novud.service)
# shellcheck disable=SC2086 # the unit's command line, split as systemd does
setpriv --reuid=novud --regid=novud --init-groups --no-new-privs --bounding-set=-all \
    --inh-caps=-all $exec_start --no-api 2>>"$log" &
pid=$!
for _ in $(seq 300); do
    grep -q ': idle until' "$log" || ! kill -0 "$pid" 2>/dev/null && break
    sleep 0.1
done
check "the unit's command idles on the shipped walls.ini: $(head -1 "$log")" grep -q ': idle until' "$log"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
rm -f "$log"

echo "== upgrade over itself, a conffile edited"
echo '; edited here' >>/etc/novu/walls.ini
mkdir -p /var/lib/novud && echo state >/var/lib/novud/api.token
dpkg -i "$deb" >/dev/null
check "the edited walls.ini is kept" grep -q '^; edited here' /etc/novu/walls.ini
check "still enabled" test -L /etc/systemd/system/multi-user.target.wants/novud.service

echo "== dpkg -r (remove)"
dpkg -r novu >/dev/null
check "the state folder stays until purge" test -f /var/lib/novud/api.token
check "the conffiles stay until purge" test -f /etc/novu/walls.ini
check "the unit is masked while removed" test -L /etc/systemd/system/novud.service

echo "== dpkg -P (purge)"
dpkg -P novu >/dev/null
check "the state folder goes" test ! -e /var/lib/novud
check "the configuration goes" test ! -e /etc/novu
check "the mask goes" test ! -L /etc/systemd/system/novud.service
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
