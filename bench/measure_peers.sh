#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# flitool beside its peers on the same files, in one run: make against
# Aseprite's encoder, dump and decode_bench against Aseprite's decoder,
# info against ffprobe, thumbnail against ffmpeg. Each pair runs in turn,
# ours then theirs, RUNS times; the figures are CPU time (user + system) and
# peak memory as medians with their ranges, which a loaded machine spoils
# less than wall time. Prints Markdown tables.
# usage: bench/measure_peers.sh [BUILD_DIR] [WORK_DIR] [RUNS]   (default: build /tmp/trelk-peers 5)
#   WORK_DIR gets the inputs, made with ffmpeg on the first run: testsrc2 and
#     mandelbrot, 300 frames at 640 x 480 and 1280 x 720, on one palette.
#   ASE_DIR: where ase_encode and ase_decode are built (the peer's build.sh);
#     without them their rows are left out.
#   CPUS: the cores to run on (default 2-14).
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build}")"
work="$(realpath -m "${2:-/tmp/trelk-peers}")"
runs="${3:-5}"
cpus="${CPUS:-2-14}"
export ERR="$work/stderr.txt"
ase="${ASE_DIR:-}"
flitool="$build/tools/flitool"
taskset -c "$cpus" cmake --build "$build" -j2 --target flitool decode_bench >/dev/null
mkdir -p "$work"
have_ase() { [ -n "$ase" ] && [ -x "$ase/ase_encode" ] && [ -x "$ase/ase_decode" ]; }
on_cpus() { taskset -c "$cpus" "$@"; }

inputs=(testsrc2-640x480 mandelbrot-640x480 testsrc2-1280x720 mandelbrot-1280x720)
# 300 frames quantized to one palette (palettegen, then paletteuse without
# dithering), as indexed PNG files.
make_frames() {
    local name=$1 source=${1%-*} size=${1##*-} count=${2:-300}
    [ -f "$work/$name/f001.png" ] && return
    mkdir -p "$work/$name"
    local lavfi="$source=size=$size:rate=25,trim=end_frame=$count"
    on_cpus ffmpeg -v error -y -f lavfi -i "$lavfi" -vf palettegen "$work/$name.palette.png"
    on_cpus ffmpeg -v error -y -f lavfi -i "$lavfi" -i "$work/$name.palette.png" \
        -lavfi "[0][1]paletteuse=dither=none" -pix_fmt pal8 "$work/$name/f%03d.png"
}
for name in "${inputs[@]}"; do make_frames "$name"; done
make_frames mandelbrot-4096x4096 2

# median and range of the numbers on standard input: "M (LOW-HIGH)"
summary() { sort -g | awk -v f="${1:-%.3f}" '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf(f " (" f "-" f ")", m, v[1], v[NR]) }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Runs a command once, appending "cpu_seconds peak_kb wall_seconds" to $1:
# the CPU time to the microsecond from the process's resource use (GNU
# time's own is a few hundred microseconds), the peak from GNU time, which
# a process as small as itself starts.
measure() {
    local into=$1
    shift
    taskset -c "$cpus" python3 -c '
import os, subprocess, sys, time
peak = os.environ["ERR"] + ".peak"
start = time.monotonic()
child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak] + sys.argv[1:], stdout=subprocess.DEVNULL,
                         stderr=open(os.environ["ERR"], "w"))
_, status, use = os.wait4(child.pid, 0)
wall = time.monotonic() - start
print("%.4f %s %.4f" % (use.ru_utime + use.ru_stime, open(peak).read().split()[-1], wall))
sys.exit(1 if status else 0)' "$@" >>"$into" || { cat "$ERR" >&2; return 1; }
}
column_of() { awk -v c="$2" '{ print $c }' "$1"; }
cpu() { column_of "$1" 1 | summary; }
peak_mb() { column_of "$1" 2 | awk '{ print $1 / 1024 }' | summary %.1f; }
ratio() { echo "$(column_of "$1" 1 | median) $(column_of "$2" 1 | median)" | awk '{ printf("%.2f", $1 / $2) }'; }
reset() { rm -f "$work"/m.*; }
# Google Benchmark's items_per_second=52.4k/s as a plain number, summarised;
# "-" from a decode_bench that cannot take files.
rate() { [ -s "$1" ] || { printf -- -; return; }; sed 's/items_per_second=//; s/k\/s/ 1000/; s/M\/s/ 1000000/; s/\/s$/ 1/' "$1" |
    awk '{ print $1 * $2 }' | summary %.0f; }

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores, runs on $cpus, $runs runs each"
echo

if have_ase; then
    echo "### flitool make OUT.flc FRAMES against ase_encode OUT.flc 40 FRAMES (PNG reading included)"
    echo
    echo "| input | ours CPU s | Aseprite CPU s | ours / theirs | ours MB | Aseprite MB | ours bytes | theirs bytes |"
    echo "|---|---|---|---|---|---|---|---|"
    for name in "${inputs[@]}"; do
        reset
        for _ in $(seq "$runs"); do
            measure "$work/m.ours" "$flitool" make --force "$work/ours_$name.flc" "$work/$name"/f*.png
            measure "$work/m.ase" "$ase/ase_encode" "$work/ase_$name.flc" 40 "$work/$name"/f*.png
        done
        echo "| $name | $(cpu "$work/m.ours") | $(cpu "$work/m.ase") | $(ratio "$work/m.ours" "$work/m.ase") |" \
            "$(peak_mb "$work/m.ours") | $(peak_mb "$work/m.ase") | $(stat -c %s "$work/ours_$name.flc") |" \
            "$(stat -c %s "$work/ase_$name.flc") |"
    done
    echo
fi

echo "### flitool make at 1280 x 720: wall time with the default threads against --threads 1"
echo
echo "| input | default wall s | --threads 1 wall s | default CPU s | --threads 1 CPU s |"
echo "|---|---|---|---|---|"
for name in testsrc2-1280x720 mandelbrot-1280x720; do
    reset
    for _ in $(seq "$runs"); do
        measure "$work/m.pool" "$flitool" make --force "$work/pool.flc" "$work/$name"/f*.png
        measure "$work/m.one" "$flitool" make --force --threads 1 "$work/pool.flc" "$work/$name"/f*.png
    done
    echo "| $name | $(column_of "$work/m.pool" 3 | summary) | $(column_of "$work/m.one" 3 | summary) |" \
        "$(cpu "$work/m.pool") | $(cpu "$work/m.one") |"
done
echo

if have_ase; then
    echo "### Decoding every record: flitool dump F against ase_decode F --dump, to /dev/null"
    echo
    echo "| file | ours CPU s | Aseprite CPU s | theirs / ours | ours records/s | Aseprite records/s | libavcodec records/s |"
    echo "|---|---|---|---|---|---|---|"
    for name in "${inputs[@]}"; do
        for writer in ours ase; do
            file="$work/${writer}_$name.flc"
            reset
            for _ in $(seq "$runs"); do
                measure "$work/m.ours" "$flitool" dump "$file"
                measure "$work/m.ase" "$ase/ase_decode" "$file" --dump
                # Decoding alone, without process start-up: decode_bench's
                # records a second, and the rate ase_decode reports.
                taskset -c "$cpus" "$build/bench/decode_bench" --benchmark_filter='GivenFile/' \
                    --benchmark_min_time=0.2 "$file" 2>/dev/null | awk '
                        /^BM_GivenFile/ { print $NF >> "'"$work"'/m.rate" }
                        /^BM_LibavGivenFile/ { print $NF >> "'"$work"'/m.libav" }' || true
                taskset -c "$cpus" "$ase/ase_decode" "$file" 2>&1 | awk '{ print $(NF - 1) }' >>"$work/m.aserate"
            done
            echo "| ${writer}_$name.flc | $(cpu "$work/m.ours") | $(cpu "$work/m.ase") |" \
                "$(ratio "$work/m.ase" "$work/m.ours") | $(rate "$work/m.rate") |" \
                "$(summary %.0f <"$work/m.aserate") | $(rate "$work/m.libav") |"
        done
    done
    echo
fi

# 10,000 frames of 640 x 480 (and of 160 x 120), written by the peer when it
# is there, as the frames of the 300 repeated.
long_file() {
    local name=$1 frames=$2 out="$work/long_$1.flc"
    [ -f "$out" ] && { echo "$out"; return; }
    local list=()
    for k in $(seq 0 $((frames - 1))); do list+=("$work/$name/f$(printf %03d $((k % 300 + 1))).png"); done
    if have_ase; then
        on_cpus "$ase/ase_encode" "$out" 40 "${list[@]}" >/dev/null 2>&1
    else
        on_cpus "$flitool" make --force "$out" "${list[@]}" >/dev/null
    fi
    echo "$out"
}
make_frames testsrc2-160x120
echo "### flitool info F against ffprobe -show_packets F, 10,000 frames"
echo
echo "| file | ours CPU s | ffprobe CPU s | ours / theirs | ours MB | ffprobe MB |"
echo "|---|---|---|---|---|---|"
for name in testsrc2-640x480 testsrc2-160x120; do
    file=$(long_file "$name" 10000)
    reset
    for _ in $(seq "$runs"); do
        measure "$work/m.ours" "$flitool" info "$file"
        measure "$work/m.ffprobe" ffprobe -v error -show_packets "$file"
    done
    echo "| $(basename "$file") | $(cpu "$work/m.ours") | $(cpu "$work/m.ffprobe") |" \
        "$(ratio "$work/m.ours" "$work/m.ffprobe") | $(peak_mb "$work/m.ours") | $(peak_mb "$work/m.ffprobe") |"
done
echo

echo "### flitool thumbnail F OUT.png against ffmpeg -i F -frames:v 1 -vf scale=128:-1 OUT.png"
echo
echo "| file | ours CPU s | ffmpeg CPU s | ours / theirs | ours MB | ffmpeg MB | ours wall s |"
echo "|---|---|---|---|---|---|---|"
[ -f "$work/mandelbrot-4096x4096.flc" ] ||
    on_cpus "$flitool" make --force "$work/mandelbrot-4096x4096.flc" "$work/mandelbrot-4096x4096"/f*.png >/dev/null
[ -f "$work/ours_testsrc2-640x480.flc" ] ||
    on_cpus "$flitool" make --force "$work/ours_testsrc2-640x480.flc" "$work/testsrc2-640x480"/f*.png >/dev/null
for file in "$work/mandelbrot-4096x4096.flc" "$work/ours_testsrc2-640x480.flc"; do
    reset
    for _ in $(seq "$runs"); do
        measure "$work/m.ours" "$flitool" thumbnail "$file" "$work/thumbnail.png"
        measure "$work/m.ffmpeg" ffmpeg -v error -y -i "$file" -frames:v 1 -vf scale=128:-1 "$work/thumbnail.png"
    done
    echo "| $(basename "$file") | $(cpu "$work/m.ours") | $(cpu "$work/m.ffmpeg") |" \
        "$(ratio "$work/m.ours" "$work/m.ffmpeg") | $(peak_mb "$work/m.ours") | $(peak_mb "$work/m.ffmpeg") |" \
        "$(column_of "$work/m.ours" 3 | summary) |"
done
reset
echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
