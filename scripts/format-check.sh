#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a C or C++ file in the repository differs from the style in
# .clang-format; names each such file. `clang-format -i FILE` fixes one.
# usage: scripts/format-check.sh [FILE...]   (default: every tracked source file)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' '*.hpp')
fi
differing=()
for file in "${files[@]}"; do
    clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || differing+=("$file")
done
if [ ${#differing[@]} -gt 0 ]; then
    printf '%s\n' "${differing[@]}"
    echo "${#differing[@]} of ${#files[@]} files differ from .clang-format (clang-format -i FILE fixes one)" >&2
    exit 1
fi
echo "all ${#files[@]} files follow .clang-format"
