#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that every file lands
# where a Linux desktop and Debian expect it, and nothing else is installed.
# usage: check_install.sh CMAKE BUILD_DIR VERSION DESKTOP_FILE_VALIDATE PROGRAM...
set -uo pipefail
cmake="$1"
build="$2"
version="$3"
validate="$4"
shift 4
programs=("$@")
icon_sizes=(16 22 24 32 48 64 128 256)

prefix="$(mktemp -d "${TMPDIR:-/tmp}/novu-install.XXXXXX")"
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! "$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
    cat "$prefix.log" >&2
    rm -f "$prefix.log"
    echo "FAIL: cmake --install" >&2
    exit 1
fi
rm -f "$prefix.log"

expected=(share/applications/novu.desktop share/icons/hicolor/scalable/apps/novu.svg
          share/doc/novu/README.md share/doc/novu/copyright share/doc/novu/changelog.Debian.gz
          share/doc/novu/THIRD-PARTY-NOTICES)
for program in "${programs[@]}"; do
    expected+=("bin/$program" "share/man/man1/$program.1.gz")
    if [[ "$program" == novu-cli ]]; then
        expected+=(share/bash-completion/completions/novu-cli
                   share/zsh/vendor-completions/_novu-cli share/novu/novu-cli.schema.json)
    fi
    if [[ "$program" == novud ]]; then
        expected+=(lib/systemd/system/novud.service lib/systemd/user/novud.service
                   lib/sysusers.d/novud.conf share/novu/novud-openapi.yaml
                   share/novu/web/index.html share/novu/web/app.js share/novu/web/api.js
                   share/novu/web/grid.js share/novu/web/style.css share/novu/web/icon.svg)
    fi
done
for size in "${icon_sizes[@]}"; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/novu.png")
done

for file in "${expected[@]}"; do
    [[ -f "$prefix/$file" ]] || fail "$file is not installed"
done
while IFS= read -r file; do
    found=0
    for want in "${expected[@]}"; do
        [[ "$file" == "$want" ]] && found=1 && break
    done
    ((found)) || fail "$file is installed but not expected"
done < <(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)

# The programs answer --version with the project's version, without a display.
for program in novu novu-wallsim novu-cli novud; do
    [[ -x "$prefix/bin/$program" ]] || continue
    line="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/$program" --version 2>&1)"
    [[ "$line" == "$program $version" ]] || fail "$program --version printed '$line', not '$program $version'"
done

# Each PNG's header gives the size its folder names.
for size in "${icon_sizes[@]}"; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/novu.png"
    [[ -f "$png" ]] || continue
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
        awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [[ "$width" == "$size" && "$height" == "$size" ]] ||
        fail "hicolor/${size}x${size} holds a ${width}x${height} picture"
done
# The service's units start the installed program, and its user is in the
# serial lines' group.
if [[ -f "$prefix/lib/systemd/system/novud.service" ]]; then
    for unit in system user; do
        grep -q "^ExecStart=$prefix/bin/novud\b\|^ExecStart=/.*/bin/novud\b" "$prefix/lib/systemd/$unit/novud.service" ||
            fail "the $unit unit does not start novud"
    done
    grep -q '^m novud dialout' "$prefix/lib/sysusers.d/novud.conf" || fail "novud's user is not in dialout"
    grep -q '^openapi: 3' "$prefix/share/novu/novud-openapi.yaml" || fail "novud-openapi.yaml is no OpenAPI file"
fi
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/novu.svg" 2>/dev/null || fail "novu.svg is no SVG"

# Man pages: compressed, titled for their program, with the version, and
# listing every option the program's --help names.
for program in "${programs[@]}"; do
    page="$prefix/share/man/man1/$program.1.gz"
    [[ -f "$page" ]] || continue
    if ! gzip -t "$page" 2>/dev/null; then
        fail "$program.1.gz is not gzip"
        continue
    fi
    text="$(gzip -dc "$page" | sed 's/\\-/-/g')"
    grep -q "^\.TH ${program^^} 1 .*NOVU $version" <<<"$text" || fail "$program.1 has no title line with version $version"
done
for program in novu novu-wallsim novu-cli novud; do
    [[ -x "$prefix/bin/$program" && -f "$prefix/share/man/man1/$program.1.gz" ]] || continue
    text="$(gzip -dc "$prefix/share/man/man1/$program.1.gz" | sed 's/\\-/-/g; s/\\f[BIRP]//g')"
    while read -r option; do
        grep -q -- "$option\b" <<<"$text" || fail "$program.1 does not describe $option"
    done < <(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/$program" --help 2>&1 |
             grep -oE -- '--[a-z][a-z-]*' | sort -u)
done

# The menu entry: valid, starting an installed program, with an installed icon.
desktop="$prefix/share/applications/novu.desktop"
if [[ -f "$desktop" ]]; then
    if [[ -n "$validate" ]]; then
        "$validate" "$desktop" || fail "desktop-file-validate rejects novu.desktop"
    fi
    exec_name="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
    [[ -x "$prefix/bin/$exec_name" ]] || fail "novu.desktop starts '$exec_name', which is not installed"
    icon_name="$(sed -n 's/^Icon=//p' "$desktop")"
    [[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon_name.svg" ]] ||
        fail "novu.desktop names icon '$icon_name', which is not installed"
    grep -qx 'Terminal=false' "$desktop" || fail "novu.desktop does not say Terminal=false"
fi

if ((failures)); then
    echo "$failures problem(s) in the installed tree" >&2
    exit 1
fi
echo "installed tree in order: ${#expected[@]} files"
