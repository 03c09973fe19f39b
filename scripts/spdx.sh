#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source file of ours names its licence in an SPDX line near its top.
#   scripts/spdx.sh --check   lists each source file without the line; fails if there is one
#   scripts/spdx.sh --add     puts the line into each of them, in the file's own comment syntax,
#                             after a #! line (or zsh's #compdef, or an HTML doctype) if any
# Source files: C and C++ sources and headers, CMake files, shell, Python, JavaScript, CSS and
# HTML, among the files git tracks. Files that are not ours keep their own notices and are
# passed over: the peer test files and the fuzz corpora.
set -euo pipefail
cd "$(dirname "$0")/.."
line='SPDX-License-Identifier: MIT'
# The line must stand within this many lines of the top.
head_lines=5

case "${1:-}" in
    --check | --add) mode="$1" ;;
    *)
        echo "usage: scripts/spdx.sh --check | --add" >&2
        exit 2
        ;;
esac

not_ours='^(tests/data/|fuzz/corpus/)'

# The comment that carries the line in FILE, or nothing when FILE is no source file.
comment_for() {
    case "$1" in
        *.c | *.cpp | *.h | *.hpp | *.js | *.mjs) echo "// $line" ;;
        *.css) echo "/* $line */" ;;
        *.html) echo "<!-- $line -->" ;;
        *.sh | *.bash | *.zsh | *.fish | *.py | *.cmake | CMakeLists.txt | */CMakeLists.txt) echo "# $line" ;;
        *)
            # Scripts without an extension, known by their #! line.
            if head -n 1 "$1" | grep -qE '^#!.*\b(ba|z)?sh\b|^#!.*python'; then echo "# $line"; fi
            ;;
    esac
}

# How many lines at the top must stay first: a #! line, zsh's #compdef, an HTML doctype.
lines_kept_first() {
    head -n 1 "$1" | grep -qiE '^(#!|#compdef|<!doctype)' && echo 1 || echo 0
}

missing=()
while IFS= read -r file; do
    [ -f "$file" ] || continue
    comment="$(comment_for "$file")"
    [ -n "$comment" ] || continue
    head -n "$head_lines" "$file" | grep -qF "$line" && continue
    if [ "$mode" = --check ]; then
        missing+=("$file")
        continue
    fi
    kept="$(lines_kept_first "$file")"
    new="$(mktemp "$file.spdx.XXXXXX")"
    { head -n "$kept" "$file"; echo "$comment"; tail -n +"$((kept + 1))" "$file"; } >"$new"
    chmod --reference="$file" "$new"
    mv "$new" "$file"
done < <(git ls-files --cached --others --exclude-standard | grep -vE "$not_ours")

if [ ${#missing[@]} -gt 0 ]; then
    printf '%s\n' "${missing[@]}"
    echo "${#missing[@]} source files have no '$line' in their first $head_lines lines" \
        "(scripts/spdx.sh --add puts it in)" >&2
    exit 1
fi
