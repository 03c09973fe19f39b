#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a desktop gets from an installed TRELK: the thumbnailer entry runs the
# installed flitool on FLIC files and its thumbnail is a PNG of the size
# asked for; the icon is there as SVG and at each PNG size, at the size its
# folder names; the desktop entries name that icon and validate, and so does
# the AppStream file.
# usage: check-desktop-files.sh ROOT          (ROOT holds bin/ and share/, as /usr does)
#        check-desktop-files.sh --build DIR   (installs the build in DIR into a folder of its own first)
set -uo pipefail
work="$(mktemp -d "${TMPDIR:-/tmp}/trelk-desktop-XXXXXX")"
trap 'rm -rf "$work"' EXIT
if [ "${1:-}" = "--build" ]; then
    cmake --install "$2" --prefix "$work/usr" >/dev/null || { echo "FAIL: cmake --install $2"; exit 1; }
    root="$work/usr"
else
    root="$(realpath "$1")"
fi
for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (desktop-file-utils, appstream)"; exit 77; }
done

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The width and height of a PNG file, from its header.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d\n", $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}

# One key of a desktop-entry style file.
entry_value() {
    sed -n "s/^$2=//p" "$1"
}

thumbnailer="$root/share/thumbnailers/flitool.thumbnailer"
if [ ! -f "$thumbnailer" ]; then
    fail "no thumbnailer entry at share/thumbnailers/flitool.thumbnailer"
else
    [ "$(head -n 1 "$thumbnailer")" = "[Thumbnailer Entry]" ] || fail "the thumbnailer entry's group is not [Thumbnailer Entry]"
    [ -x "$root/bin/$(entry_value "$thumbnailer" TryExec)" ] || fail "TryExec names no installed program"
    # The MIME package gives the type the thumbnailer is for.
    for type in $(entry_value "$thumbnailer" MimeType | tr ';' ' '); do
        grep -q "mime-type type=\"$type\"" "$root"/share/mime/packages/*.xml || fail "$type is not in the MIME package"
    done
    # The entry's command as a file manager runs it: %s the size, %i the input, %o the output.
    "$root/bin/flitool" demo "$work/demo" >/dev/null || fail "the installed flitool demo failed"
    exec_line="$(entry_value "$thumbnailer" Exec)"
    command_line="${exec_line//%s/64}"
    command_line="${command_line//%i/$work/demo/demo.fli}"
    command_line="${command_line//%o/$work/thumbnail.png}"
    # shellcheck disable=SC2086 # split into words as the file manager does
    set -- $command_line
    (cd / && PATH="$root/bin" "$@") || fail "the thumbnailer's command failed: $command_line"
    # The demo is 320 x 200, shown at 4:3.
    if [ ! -f "$work/thumbnail.png" ] || [ "$(png_size "$work/thumbnail.png")" != 64x48 ]; then
        fail "the thumbnail of the demo at -s 64 is not a 64 x 48 PNG"
    fi
fi

icons="$root/share/icons/hicolor"
[ -f "$icons/scalable/apps/trelk.svg" ] || fail "no scalable icon"
if command -v xmllint >/dev/null && [ -f "$icons/scalable/apps/trelk.svg" ]; then
    xmllint --noout "$icons/scalable/apps/trelk.svg" || fail "the scalable icon is not well-formed XML"
fi
for size in 16 32 48 64 128 256; do
    png="$icons/${size}x${size}/apps/trelk.png"
    if [ ! -f "$png" ]; then
        fail "no ${size}x${size} icon"
    elif [ "$(png_size "$png")" != "${size}x${size}" ]; then
        fail "the ${size}x${size} icon is $(png_size "$png")"
    fi
done

# Our own files only: ROOT may be /usr, beside other packages' entries.
for entry in "$root"/share/applications/flitool-play.desktop; do
    [ -e "$entry" ] || { fail "no desktop entry at share/applications/flitool-play.desktop"; break; }
    desktop-file-validate "$entry" || fail "$entry does not validate"
    icon="$(entry_value "$entry" Icon)"
    if [ -z "$icon" ] || [ ! -f "$icons/scalable/apps/$icon.svg" ]; then
        fail "$entry names no installed icon: '$icon'"
    fi
done
for metainfo in "$root"/share/metainfo/org.trelk.trelk.metainfo.xml; do
    [ -e "$metainfo" ] || { fail "no AppStream file at share/metainfo/org.trelk.trelk.metainfo.xml"; break; }
    appstreamcli validate --no-net --pedantic "$metainfo" >/dev/null || fail "$metainfo does not validate"
    grep -q '<screenshot type="default">' "$metainfo" || fail "$metainfo has no screenshot"
done

[ "$failures" -eq 0 ] && echo "the thumbnailer, icons, desktop entries and AppStream file are installed and work"
exit $((failures > 0))
