#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# flitool export --to against what a user would do without it: a shell loop
# of single exports, and xargs -P running as many at once as the batch does.
# Each way converts the same FILES copies of the demo into an empty folder,
# REPS times in turn; the table gives the median and range of wall time and
# of CPU time (user + system, children included, from /usr/bin/time), and the
# one-minute load average before each run.
# usage: bench/measure_batch_export.sh [BUILD_DIR] [FILES] [REPS] [KIND] [OPTIONS...]
#        (default: build 12 5 mp4 --native; jobs: the cores this runs on, e.g. under taskset;
#        a GIF takes no video options)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
files="${2:-12}"
reps="${3:-5}"
kind="${4:-mp4}"
shift $(($# < 4 ? $# : 4))
options=("$@")
# A video at the file's own size by default, which keeps a run short.
[ ${#options[@]} -gt 0 ] || [ "$kind" = gif ] || options=(--native)
cmake --build "$build" -j2 --target flitool >/dev/null
flitool="$(realpath "$build/tools/flitool")"
jobs="$(nproc)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$flitool" demo "$work/demo" >/dev/null
mkdir "$work/in"
for i in $(seq -w 1 "$files"); do cp "$work/demo/demo.fli" "$work/in/anim$i.fli"; done
inputs=("$work"/in/*.fli)

# One way of converting: its command line, given the output folder as $1.
batch() { "$flitool" export --to "$kind" -j "$jobs" "${options[@]}" "${inputs[@]}" "$1"; }
loop() {
    mkdir "$1"
    for f in "${inputs[@]}"; do "$flitool" export "${options[@]}" "$f" "$1/$(basename "$f" .fli).$kind" >/dev/null; done
}
parallel_xargs() {
    mkdir "$1"
    printf '%s\0' "${inputs[@]}" | xargs -0 -P "$jobs" -I{} sh -c \
        'f="$1" out="$2" kind="$3"; shift 3; exec "$0" export "$@" "$f" "$out/$(basename "$f" .fli).$kind" >/dev/null' \
        "$flitool" {} "$1" "$kind" "${options[@]}"
}
export -f batch loop parallel_xargs
export flitool kind jobs

run_once() {  # way rep -> "wall cpu load"
    local out="$work/out_$1_$2" load
    load="$(cut -d' ' -f1 /proc/loadavg)"
    /usr/bin/time -f "%e %U %S" -o "$work/time" bash -c "$(declare -p inputs options); $1 \"\$1\"" _ "$out" \
        >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    read -r wall user system <"$work/time"
    local made
    made="$(find "$out" -name "*.$kind" | wc -l)"
    [ "$made" -eq "$files" ] || { echo "$1 made $made of $files files" >&2; exit 1; }
    rm -rf "$out"
    echo "$wall $(echo "$user + $system" | bc) $load"
}

echo "$files copies of the demo to .$kind (${options[*]}), $jobs at once, $reps runs each, in turn"
declare -A results
for rep in $(seq "$reps"); do
    for way in batch loop parallel_xargs; do results[$way]+="$(run_once "$way" "$rep")"$'\n'; done
done
printf '%-16s %-28s %-28s %s\n' way "wall s: median (range)" "CPU s user+sys: median (range)" "load before: median (range)"
for way in batch loop parallel_xargs; do
    printf '%s' "${results[$way]}" | python3 -c '
import statistics, sys
rows = [list(map(float, line.split())) for line in sys.stdin if line.strip()]
cols = list(zip(*rows))
def cell(values): return "%.2f (%.2f-%.2f)" % (statistics.median(values), min(values), max(values))
print("%-16s %-28s %-28s %s" % (sys.argv[1], cell(cols[0]), cell(cols[1]), cell(cols[2])))' "$way"
done
