#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Draws the PNG sizes of the program's icon from packaging/icons/trelk.svg
# into packaging/icons/SIZExSIZE/trelk.png, where they are kept with the
# sources so that a build needs no SVG renderer. Run it again after changing
# the SVG; it needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"
command -v rsvg-convert >/dev/null || { echo "make-icons.sh: rsvg-convert is needed (apt-get install librsvg2-bin)" >&2; exit 1; }
for size in 16 32 48 64 128 256; do
    mkdir -p "${size}x${size}"
    rsvg-convert --width "$size" --height "$size" --format png trelk.svg --output "${size}x${size}/trelk.png"
done
