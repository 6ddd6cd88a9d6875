#!/usr/bin/env bash
# Installs the build twice, as a user into ~/.local and as a package does
# into /usr (under DESTDIR), and checks each time that every file lands where
# a Linux desktop, systemd and Debian expect it for that prefix, that the
# units start the program of that prefix, and that nothing else is installed.
# usage: check_install.sh CMAKE BUILD_DIR VERSION DESKTOP_FILE_VALIDATE PROGRAM...
set -uo pipefail
cmake="$1"
build="$2"
version="$3"
validate="$4"
shift 4
programs=("$@")
icon_sizes=(16 22 24 32 48 64 128 256)

work="$(mktemp -d "${TMPDIR:-/tmp}/novu-install.XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# check_tree ROOT PREFIX: installs with DESTDIR=ROOT (empty: none) into PREFIX.
check_tree() {
    local root="$1" install_prefix="$2"
    local prefix="$root$install_prefix" confdir userunits
    if [[ "$install_prefix" == /usr ]]; then
        confdir=/etc/novu
        userunits=lib/systemd/user
    else
        confdir="$install_prefix/etc/novu"
        userunits=share/systemd/user
    fi
    echo "== prefix $install_prefix${root:+ (DESTDIR $root)}"
    if ! DESTDIR="$root" "$cmake" --install "$build" --prefix "$install_prefix" >"$work/log" 2>&1; then
        cat "$work/log" >&2
        fail "cmake --install --prefix $install_prefix"
        return
    fi

    # Paths from the top of the tree the install wrote.
    local base="${root:-$work/user}"
    local at="${prefix#"$base"/}"
    local conf="$root$confdir"
    conf="${conf#"$base"/}"
    expected=("$at/share/applications/novu.desktop" "$at/share/icons/hicolor/scalable/apps/novu.svg"
              "$at/share/doc/novu/README.md" "$at/share/doc/novu/copyright"
              "$at/share/doc/novu/changelog.Debian.gz" "$at/share/doc/novu/THIRD-PARTY-NOTICES")
    for program in "${programs[@]}"; do
        expected+=("$at/bin/$program" "$at/share/man/man1/$program.1.gz")
        if [[ "$program" == novu-cli ]]; then
            expected+=("$at/share/bash-completion/completions/novu-cli"
                       "$at/share/zsh/vendor-completions/_novu-cli" "$at/share/novu/novu-cli.schema.json")
        fi
        if [[ "$program" == novud ]]; then
            expected+=("$at/lib/systemd/system/novud.service" "$at/$userunits/novud.service"
                       "$at/lib/sysusers.d/novud.conf" "$at/share/novu/novud-openapi.yaml"
                       "$conf/walls.ini" "$conf/novud.ini")
            for page in index.html app.js api.js grid.js style.css icon.svg; do
                expected+=("$at/share/novu/web/$page")
            done
        fi
    done
    for size in "${icon_sizes[@]}"; do
        expected+=("$at/share/icons/hicolor/${size}x${size}/apps/novu.png")
    done

    for file in "${expected[@]}"; do
        [[ -f "$base/$file" ]] || fail "$file is not installed"
    done
    while IFS= read -r file; do
        found=0
        for want in "${expected[@]}"; do
            [[ "$file" == "$want" ]] && found=1 && break
        done
        ((found)) || fail "$file is installed but not expected"
    done < <(cd "$base" && find . -type f -o -type l | sed 's|^\./||' | sort)

    check_programs "$prefix"
    if [[ -f "$prefix/lib/systemd/system/novud.service" ]]; then
        check_service "$root" "$install_prefix" "$confdir" "$userunits"
    fi
    check_documents "$prefix"
    echo "in order: ${#expected[@]} files"
}

check_programs() {
    local prefix="$1"
    # The programs answer --version with the project's version, without a display.
    for program in novu novu-wallsim novu-cli novud; do
        [[ -x "$prefix/bin/$program" ]] || continue
        line="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/$program" --version 2>&1)"
        [[ "$line" == "$program $version" ]] || fail "$program --version printed '$line', not '$program $version'"
    done
}

# check_service ROOT PREFIX CONFDIR USERUNITS
check_service() {
    local root="$1" install_prefix="$2" confdir="$3" userunits="$4"
    local prefix="$root$install_prefix"
    local system="$prefix/lib/systemd/system/novud.service" user="$prefix/$userunits/novud.service"
    # The units start this prefix's program; the system one with this
    # prefix's configuration.
    local want="ExecStart=$install_prefix/bin/novud --walls $confdir/walls.ini --config $confdir/novud.ini"
    grep -qxF "$want" "$system" || fail "the system unit does not say '$want': $(grep ^ExecStart "$system")"
    grep -qxF "ExecStart=$install_prefix/bin/novud" "$user" ||
        fail "the user unit does not start $install_prefix/bin/novud: $(grep ^ExecStart "$user")"
    grep -q '^m novud dialout' "$prefix/lib/sysusers.d/novud.conf" || fail "novud's user is not in dialout"
    grep -q '^openapi: 3' "$prefix/share/novu/novud-openapi.yaml" || fail "novud-openapi.yaml is no OpenAPI file"

    # The configuration as installed is taken: novud idles on it until stopped.
    # (The log is made before the start, so that no earlier line is read.)
    local log
    log="$(mktemp "$work/novud.XXXXXX")"
    "$prefix/bin/novud" --walls "$root$confdir/walls.ini" --config "$root$confdir/novud.ini" --no-api \
        2>>"$log" &
    local pid=$! waited=0
    while ! grep -q ': idle until' "$log" && kill -0 "$pid" 2>/dev/null && ((waited < 300)); do
        sleep 0.1
        waited=$((waited + 1))
    done
    if grep -q ': idle until' "$log"; then
        kill "$pid"
    else
        kill "$pid" 2>/dev/null
        fail "novud does not idle on the installed walls.ini and novud.ini: $(cat "$log")"
    fi
    wait "$pid" 2>/dev/null
}

check_documents() {
    local prefix="$1"
    # Every library a program links is named in the notices.
    local notices="$prefix/share/doc/novu/THIRD-PARTY-NOTICES" lib name
    for program in "${programs[@]}"; do
        while read -r lib; do
            case "$lib" in
            libQt6*) name="${lib#libQt6}" name="${name%%.so*}" ;;
            libstdc++* | libgcc_s* | libc.so* | libm.so* | ld-linux*) name=glibc ;;
            *) name="${lib%%.so*}" ;;
            esac
            # libfontconfig as Fontconfig, libmosquitto as itself
            grep -qiw -e "$name" -e "${name#lib}" "$notices" || fail "THIRD-PARTY-NOTICES does not name $lib, which $program links"
        done < <(readelf -d "$prefix/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    done
    for size in "${icon_sizes[@]}"; do
        png="$prefix/share/icons/hicolor/${size}x${size}/apps/novu.png"
        [[ -f "$png" ]] || continue
        read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
            awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
        [[ "$width" == "$size" && "$height" == "$size" ]] ||
            fail "hicolor/${size}x${size} holds a ${width}x${height} picture"
    done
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
}

# A user's own prefix, and the package's under a staging folder.
check_tree "" "$work/user/.local"
check_tree "$work/root" /usr

if ((failures)); then
    echo "$failures problem(s) in the installed trees" >&2
    exit 1
fi
echo "both installed trees in order"
