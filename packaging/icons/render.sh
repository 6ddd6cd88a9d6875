#!/usr/bin/env bash
# Renders the PNG icons from novu.svg into hicolor/NxN/apps/novu.png. The PNGs
# are committed, so that the build needs no SVG renderer; run this after every
# change of novu.svg (needs rsvg-convert, Debian package librsvg2-bin).
# With --check it renders into a temporary folder and fails when a committed
# PNG differs from a fresh rendering.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
sizes=(16 22 24 32 48 64 128 256)

out="$here/hicolor"
if [[ "${1:-}" == --check ]]; then
    out="$(mktemp -d "${TMPDIR:-/tmp}/novu-icons.XXXXXX")"
    trap 'rm -rf "$out"' EXIT
fi
for size in "${sizes[@]}"; do
    mkdir -p "$out/${size}x${size}/apps"
    rsvg-convert --width "$size" --height "$size" --format png \
        --output "$out/${size}x${size}/apps/novu.png" "$here/novu.svg"
done
if [[ "${1:-}" == --check ]]; then
    stale=0
    for size in "${sizes[@]}"; do
        png="${size}x${size}/apps/novu.png"
        if ! cmp -s "$out/$png" "$here/hicolor/$png"; then
            echo "stale icon: packaging/icons/hicolor/$png (run packaging/icons/render.sh)" >&2
            stale=1
        fi
    done
    exit "$stale"
fi
