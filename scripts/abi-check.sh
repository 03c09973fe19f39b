#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Compares libtrelk's ABI, as built in BUILD (default build; it needs debug
# information, as the default RelWithDebInfo build has), with the baseline
# abi/libtrelk.abi: any change to the exported functions or the types of the
# public headers fails, so that none goes unseen. A change that is meant
# (a new function, or a new soname for a break) goes with a new baseline:
# scripts/abi-check.sh --update [BUILD].
set -euo pipefail
cd "$(dirname "$0")/.."
update=0
if [ "${1:-}" = "--update" ]; then
    update=1
    shift
fi
build="${1:-build}"
library="$build/lib/libtrelk.so"
[ -e "$library" ] || { echo "abi-check: $library is not built" >&2; exit 2; }
baseline=abi/libtrelk.abi
current="$(mktemp "${TMPDIR:-/tmp}/libtrelk-XXXXXX.abi")"
trap 'rm -f "$current"' EXIT
# No paths or source lines in it, so that any checkout makes the same.
abidw --headers-dir include/trelk --no-corpus-path --no-show-locs --type-id-style hash --drop-undefined-syms \
    "$library" | sed -E "s# comp-dir-path='[^']*'##g" >"$current"
if [ "$update" -eq 1 ]; then
    mkdir -p abi
    cp "$current" "$baseline"
    echo "abi-check: $baseline written from $library"
    exit 0
fi
if abidiff --suppressions abi/libtrelk.suppr "$baseline" "$current"; then
    echo "abi-check: libtrelk's ABI is the baseline's"
else
    echo "abi-check: libtrelk's ABI differs from $baseline (above); if that is meant, scripts/abi-check.sh --update" >&2
    exit 1
fi
