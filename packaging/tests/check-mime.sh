#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The file types as a desktop sees them once our MIME package is installed
# beside the system's: GLib names FLI, FLC and VOC files by their content when
# they have no extension, by the name patterns in either case, and does not
# take near misses for them.
# usage: check-mime.sh FLITOOL MIME_PACKAGE_XML
set -uo pipefail
flitool="$(realpath "$1")" package="$(realpath "$2")"
for tool in update-mime-database gio; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (shared-mime-info, libglib2.0-bin)"; exit 77; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/trelk-mime-XXXXXX")"
trap 'rm -rf "$work"' EXIT
database="$work/share/mime"
mkdir -p "$database/packages" "$work/files"
cp /usr/share/mime/packages/freedesktop.org.xml "$database/packages/" 2>/dev/null || true
cp "$package" "$database/packages/"
update-mime-database "$database" 2>/dev/null || { echo "FAIL: update-mime-database refused $package"; exit 1; }

"$flitool" demo "$work/demo" >/dev/null || { echo "FAIL: flitool demo"; exit 1; }
cd "$work/files" || exit 1
cp ../demo/demo.fli fli
cp ../demo/demo.voc voc
# An FLC file differs from an FLI file in its magic number (0xAF12).
{ head -c 4 fli; printf '\x12\xaf'; tail -c +7 fli; } >flc
# And an FLX file in its magic 0xAF44.
{ head -c 4 fli; printf '\x44\xaf'; tail -c +7 fli; } >flx
# Near misses: the FLI magic one byte late; the VOC signature without its 0x1A.
{ head -c 5 fli; printf '\x11\xaf'; tail -c +8 fli; } >fli-magic-late
{ printf 'Creative Voice File\n'; tail -c +21 voc; } >voc-signature-cut
# Names alone: contents that say nothing.
head -c 64 /dev/zero >ANIM.FLI
cp ANIM.FLI anim.Flc
cp ANIM.FLI anim.FLX
cp ANIM.FLI VOICE.VOC

failures=0
while read -r name expected; do
    got="$(XDG_DATA_HOME="$work/no-user-data" XDG_DATA_DIRS="$work/share" \
        gio info -a standard::content-type "$name" | sed -n 's/^ *standard::content-type: //p')"
    case "$expected" in
        !*) [ "$got" != "${expected#!}" ] || { echo "FAIL: $name is taken for $got"; failures=$((failures + 1)); } ;;
        *) [ "$got" = "$expected" ] || { echo "FAIL: $name is $got, not $expected"; failures=$((failures + 1)); } ;;
    esac
done <<'CASES'
fli video/x-flic
flc video/x-flic
flx video/x-flic
voc audio/x-voc
fli-magic-late !video/x-flic
voc-signature-cut !audio/x-voc
ANIM.FLI video/x-flic
anim.Flc video/x-flic
anim.FLX video/x-flic
VOICE.VOC audio/x-voc
CASES
[ "$failures" -eq 0 ] && echo "FLI, FLC and VOC files are known by content and by name"
exit $((failures > 0))
