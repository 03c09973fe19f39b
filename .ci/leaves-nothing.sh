#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command and fails when it left anything in the temporary directory
# (TMPDIR, or /tmp when unset): every entry made there after the start that is
# still there at the end. Entries that were there before and only changed do
# not count, nor the socket folders an X server keeps (/tmp/.X11-unix ...),
# which the virtual X server of the window tests may be first to make.
# usage: .ci/leaves-nothing.sh COMMAND [ARGUMENT...]
set -euo pipefail
temp_root="${TMPDIR:-/tmp}"
stamp="$(mktemp "$temp_root/leaves-nothing.XXXXXX")"
before="$(mktemp "$temp_root/leaves-nothing.XXXXXX")"
trap 'rm -f "$stamp" "$before"' EXIT
find "$temp_root" -mindepth 1 -maxdepth 1 -print | sort >"$before"
sleep 1  # file times are coarse: an entry made in the stamp's tick would not be newer

"$@"

left="$(find "$temp_root" -mindepth 1 -maxdepth 1 -newer "$stamp" -print | sort |
    comm -23 - "$before" | grep -v -E '/\.(X11|ICE|XIM|font|Test)-unix$' || true)"
if [ -n "$left" ]; then
    echo "left behind in $temp_root by: $*" >&2
    echo "$left" >&2
    exit 1
fi
echo "nothing left behind in $temp_root"
