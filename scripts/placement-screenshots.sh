#!/usr/bin/env bash
# Screenshots of every tool window as its key or menu item opens it, on a
# virtual screen (Xvfb) with openbox, against the wall simulator on loopback:
# for each screen size, with the main window at the left edge, in the middle
# and at the right edge. Each shot is checked as it is taken: the script
# fails when a tool window's frame covers the main window's title bar, menu
# bar, configuration box, status line or window buttons.
#
#   bash scripts/placement-screenshots.sh [--out DIR] [--docs] [WxH...]
#
#   WxH      screen sizes (default: 1280x1024 1366x768 1920x1080)
#   --out    where the shots go (default: build/placement), as
#            WxH-POSITION-WINDOW.png
#   --docs   also copy the 1280 x 1024 set to docs/placement-1280-*.png
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ROOT}/build"
OUT="${BUILD}/placement"
DOCS=0
SIZES=()
while (($#)); do
    case "$1" in
    --out) OUT="$2"; shift ;;
    --docs) DOCS=1 ;;
    -h | --help) sed -n '2,14s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *x*) SIZES+=("$1") ;;
    *) echo "Unknown option: $1 (try --help)" >&2; exit 2 ;;
    esac
    shift
done
((${#SIZES[@]})) || SIZES=(1280x1024 1366x768 1920x1080)
WINDOWS=(tracking slide-show timer picture converter lcd-sheet bic data-view)

if [[ "${NOVU_ISOLATED:-}" != 1 ]]; then
    source "${ROOT}/scripts/lib/ensure-packages.sh"
    ensure_packages xvfb openbox xdotool x11-utils imagemagick
    cmake --build "${BUILD}" --target novu novu-wallsim >/dev/null
    # The console and the simulator only ever see loopback; the virtual
    # display is reached through its socket file.
    args=(--out "${OUT}" "${SIZES[@]}")
    ((DOCS)) && args+=(--docs)
    isolate=(unshare -n)
    [[ $(id -u) -eq 0 ]] || isolate=(unshare -rn)
    exec env NOVU_ISOLATED=1 "${isolate[@]}" bash -c 'ip link set lo up; exec bash "$0" "$@"' "$0" "${args[@]}"
fi

mkdir -p "${OUT}"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/novu-placement.XXXXXX")"
PIDS=()
cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do
        kill "${pid}" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "${WORK}"
}
trap cleanup EXIT

# A display number nobody else holds.
DISPLAY_NUMBER=90
while [[ -e "/tmp/.X${DISPLAY_NUMBER}-lock" ]]; do
    DISPLAY_NUMBER=$((DISPLAY_NUMBER + 1))
done
export DISPLAY=":${DISPLAY_NUMBER}"

# Prints "x y width height" of a window's frame (its client area with the
# borders openbox draws around it).
frame_of() {
    local info extents
    info="$(xwininfo -id "$1")"
    extents="$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',')"
    read -r left right top bottom <<<"${extents:-0 0 0 0}"
    awk -v l="${left}" -v r="${right}" -v t="${top}" -v b="${bottom}" '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
        END { print x - l, y - t, w + l + r, h + t + b }' <<<"${info}"
}

FAILED=0
# Checks that no visible window but the main one covers its controls, which
# lie where the main window lays them out under openbox.
check() {
    local main wid name mx my mw mh x y w h
    main="$(xdotool search --onlyvisible --name '^NOVU\(v' | head -1)"
    read -r mx my mw mh < <(frame_of "${main}")
    for wid in $(xdotool search --onlyvisible --name '.'); do
        [[ "${wid}" == "${main}" ]] && continue
        name="$(xdotool getwindowname "${wid}" 2>/dev/null)" || continue
        [[ -z "${name}" || "${name}" == Openbox ]] && continue
        read -r x y w h < <(frame_of "${wid}") || continue
        awk -v x="$x" -v y="$y" -v w="$w" -v h="$h" -v mx="$mx" -v my="$my" -v mw="$mw" \
            -v name="${name}" -v shot="$1" '
            function over(cx, cy, cw, ch, what) {
                if (x < cx + cw && cx < x + w && y < cy + ch && cy < y + h) { covered = covered " " what }
            }
            BEGIN {
                over(mx, my, mw, 20, "title-bar"); over(mx + 1, my + 20, 700, 19, "menu-bar")
                over(mx + 493, my + 43, 200, 352, "configuration-box")
                over(mx + 1, my + 397, 700, 27, "status-line"); over(mx + mw - 56, my, 56, 20, "window-buttons")
                printf "%-28s %-16s %d,%d %dx%d covers:%s\n", shot, name, x, y, w, h, covered ? covered : " nothing"
                exit covered ? 1 : 0
            }' || FAILED=1
    done
}

shoot() {
    sleep 1.2
    import -window root png:- | convert - -colors 32 png8:"${OUT}/$1.png"
    check "$1"
}

run() {
    local width="$1" height="$2" where="$3" config main welcome mx my
    config="${WORK}/${where}-${width}"
    mkdir -p "${config}/Local AppWizard-Generated Applications"
    local ini="${config}/Local AppWizard-Generated Applications/NOVU.ini"
    cp "${ROOT}/scripts/demo-4x3.ini" "${ini}"
    "${BUILD}/tools/wallsim/novu-wallsim" --tcp 9761 --size 4x3 --design "${ini}" >/dev/null &
    local sim=$!
    (cd "${config}" && exec env XDG_CONFIG_HOME="${config}" XDG_RUNTIME_DIR="${config}" \
        "${BUILD}/app/novu" >/dev/null 2>&1) &
    local app=$!
    main="$(xdotool search --sync --onlyvisible --name '^NOVU\(v' | head -1)"
    sleep 0.5
    xdotool windowactivate --sync "${main}" key ctrl+c
    welcome="$(xdotool search --sync --onlyvisible --name 'Welcome to NOVU' | head -1)"
    sleep 0.3
    xdotool mousemove --window "${welcome}" 87 123 click 1 # "Open Last Design"
    sleep 4 # the design goes out and the start-up reads end
    case "${where}" in
    left) mx=0 ;;
    centre) mx=$(((width - 702) / 2)) ;;
    right) mx=$((width - 702)) ;;
    esac
    my=$(((height - 425) / 2))
    # xdotool places the client area: 1 pixel of border and the title bar
    # go left of and above it.
    xdotool windowmove --sync "${main}" $((mx + 1)) $((my + 20))
    xdotool mousemove 5 5
    sleep 0.5
    local shot="${width}x${height}-${where}" window
    key() {
        xdotool windowactivate --sync "${main}"
        sleep 0.2
        xdotool key "$@"
    }
    close() {
        xdotool key alt+F4
        sleep 0.5
    }
    for window in "${WINDOWS[@]}"; do
        case "${window}" in
        tracking) key ctrl+t ;;
        slide-show) key ctrl+s ;;
        timer) key ctrl+m ;;
        picture) key ctrl+p ;;
        converter) key ctrl+v ;;
        lcd-sheet) key k w e r q ;;
        bic) key alt+d && sleep 0.5 && xdotool key Down && sleep 0.3 && xdotool key Return ;;
        data-view) key ctrl+F12 ;;
        esac
        shoot "${shot}-${window}"
        if [[ "${window}" == picture ]]; then
            xdotool key w h b a l
            shoot "${shot}-picture-widened"
            xdotool key Escape
            shoot "${shot}-picture-narrowed"
        fi
        close
    done
    kill "${app}" "${sim}" 2>/dev/null || true
    wait "${app}" "${sim}" 2>/dev/null || true
}

for size in "${SIZES[@]}"; do
    width="${size%x*}" height="${size#*x}"
    Xvfb "${DISPLAY}" -screen 0 "${width}x${height}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    PIDS+=("${xvfb}")
    for _ in $(seq 50); do
        [[ -e "/tmp/.X11-unix/X${DISPLAY_NUMBER}" ]] && break
        sleep 0.1
    done
    openbox >/dev/null 2>&1 &
    ob=$!
    PIDS+=("${ob}")
    sleep 1
    for where in left centre right; do
        run "${width}" "${height}" "${where}"
    done
    kill "${ob}" "${xvfb}" 2>/dev/null || true
    wait "${ob}" "${xvfb}" 2>/dev/null || true
done

if ((DOCS)); then
    for shot in "${OUT}"/1280x1024-*.png; do
        cp "${shot}" "${ROOT}/docs/placement-1280-${shot##*/1280x1024-}"
    done
fi
exit "${FAILED}"
