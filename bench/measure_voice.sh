#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The voice on every audio output we support, idle and with every core busy
# (a CPU hog per core).
#
# build/bench/voice_timing gives the driver's own figures on SDL's dummy and
# disk drivers and on each sound server: start latency (to the first sound
# handed to the device), the end, underruns and audio CPU.
#
# On PulseAudio, on PipeWire natively and on PipeWire through pipewire-pulse,
# trelk plays the demo while the sink's monitor is recorded, and each
# recording is compared with SDL's disk output: the first sound at the sink
# after trelk was started (the recorder's own 10 ms latency included), how
# long trelk ran on after the last sound reached the sink, the frames the
# recording holds beyond the voice (gaps) or misses of it past its first
# 3 ms, whether the rest is the disk output sample for sample, and the underruns PulseAudio logged
# of our stream while it played. PulseAudio's runs go beside PipeWire's,
# whose two clients take turns. A table of medians and p95s ends the output.
# With BEFORE_BUILD_DIR, each run of trelk is followed by the same run of
# that build's trelk, and the table has its rows beside ours.
#
# usage: bench/measure_voice.sh [BUILD_DIR] [IDLE_RUNS] [BUSY_RUNS] [BEFORE_BUILD_DIR]   (20 and 50)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
idle_runs="${2:-20}"
busy_runs="${3:-50}"
before_build="${4:-}"
builds=("$build")
[ -n "$before_build" ] && builds+=("$before_build")
servers=(pulseaudio pipewire pipewire-pulse)
work="$(mktemp -d "${TMPDIR:-/tmp}/trelk-measure-voice.XXXXXX")"
hogs=()
stop_hogs() {
    for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${hogs[@]}"; do wait "$pid" 2>/dev/null || true; done
    hogs=()
}
trap 'stop_hogs; scripts/sound-servers.sh stop "$work/servers"; rm -rf "$work"' EXIT
start_hogs() {
    for _ in $(seq "$(nproc)"); do
        (while :; do :; done) &
        hogs+=("$!")
    done
}

scripts/sound-servers.sh start "$work/servers"
"$build/tools/flitool" demo "$work/demo" >/dev/null
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/disk.raw" \
    "$build/player/trelk" "$work/demo/demo.fli" "$work/demo/demo.voc" 2>/dev/null
mkdir -p "$work/results"

# One line of figures for a recorded run (see the table's columns below).
compare() {
    python3 - "$work/disk.raw" "$@" <<'PY'
import array, sys
disk_path, rec_path, before, after, status, interrupt, underruns = sys.argv[1:8]
def load(path):
    a = array.array('h'); a.frombytes(open(path, 'rb').read()); return a
def span(a):
    first = next((i for i, v in enumerate(a) if v), None)
    if first is None: return None, None
    last = next(i for i in range(len(a) - 1, -1, -1) if a[i])
    return first - first % 2, last + 1 + (last + 1) % 2
disk, rec = load(disk_path), load(rec_path)
fd, ld = span(disk); fr, lr = span(rec)
if fr is None:
    print("nan nan nan nan 0", status, interrupt, underruns); sys.exit()
d, r = disk[fd:ld].tobytes(), rec[fr:lr].tobytes()
# Walk both, resynchronising after each difference: a stretch of the
# recording not in the voice is a gap, a stretch of the voice not in the
# recording is lost.
i = j = inserted = lost = start_lost = 0
PROBE = 1600
while i < len(d) and j < len(r):
    lo, hi = 0, min(len(d) - i, len(r) - j)
    if d[i:i + hi] == r[j:j + hi]:
        i += hi; j += hi; break
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if d[i:i + mid] == r[j:j + mid]: lo = mid
        else: hi = mid
    i += lo - lo % 4; j += lo - lo % 4
    ahead = r.find(d[i:i + PROBE], j)
    behind = d.find(r[j:j + PROBE], i)
    if ahead >= 0 and (behind < 0 or ahead - j <= behind - i):
        inserted += (ahead - j) // 4; j = ahead
    elif behind >= 0:
        if i == 0: start_lost = (behind - i) // 4
        else: lost += (behind - i) // 4
        i = behind
    else:
        break
# Exact: all of it matched, but for up to 3 ms PulseAudio's recorder may
# miss of the start; the loss counted is the rest.
exact = int(inserted == 0 and lost == 0 and i >= len(d) and j >= len(r) and start_lost <= 133)
lost += (len(d) - i) // 4
start_ms = (fr - int(before) // 2) / 2 / 44.1
end_ms = (int(after) // 2 - lr) / 2 / 44.1
print("%.1f %.1f %d %d %d" % (start_ms, end_ms, inserted, lost, exact), status, interrupt, underruns)
PY
}

# Plays the demo RUNS times on SERVER with its monitor recorded; one line of
# figures per run in results/SERVER-LOAD (SERVER-LOAD-before for BEFORE_BUILD_DIR).
play_runs() {
    local server="$1" load="$2" runs="$3"
    local environment log="" recordings="$work"
    mapfile -t environment < "$work/servers/$server.env"
    for line in "${environment[@]}"; do
        [[ "$line" == TRELK_SERVER_LOG=* ]] && log="${line#TRELK_SERVER_LOG=}"
        [[ "$line" == TRELK_RECORDINGS=* ]] && recordings="${line#TRELK_RECORDINGS=}"
    done
    # The recording goes where the servers keep theirs (see sound-servers.sh).
    local rec="$recordings/$server.rec" out="$work/$server.out"
    for _ in $(seq "$runs"); do
        for player in "${builds[@]}"; do
            local suffix=""
            [ "$player" != "$build" ] && suffix="-before"
            env "${environment[@]}" chrt -f 10 parec --latency-msec=10 --device=trelk_sink.monitor \
                --format=s16le --rate=44100 --channels=2 --raw > "$rec" 2>/dev/null &
            local recorder=$!
            sleep 0.5
            local ended_before=0
            [ -n "$log" ] && ended_before=$(grep -c "end of underrun" "$log" || true)
            local before status=0
            before=$(stat -c %s "$rec")
            env "${environment[@]}" SDL_VIDEODRIVER=dummy "$player/player/trelk" "$work/demo/demo.fli" \
                "$work/demo/demo.voc" > "$out" 2>&1 || status=$?
            local after
            after=$(stat -c %s "$rec")
            sleep 0.3
            kill "$recorder" 2>/dev/null || true; wait "$recorder" 2>/dev/null || true
            # A stream's first sound ends the underrun it starts in; each later
            # end is one while it played.
            local underruns=nan
            [ -n "$log" ] && underruns=$(( $(grep -c "end of underrun" "$log" || true) - ended_before - 1 ))
            [ "$underruns" != nan ] && [ "$underruns" -lt 0 ] && underruns=0
            local interrupt=0
            grep -q "Interrupt error" "$out" && interrupt=1
            compare "$rec" "$before" "$after" "$status" "$interrupt" "$underruns" \
                >> "$work/results/$server-$load$suffix"
        done
    done
}

for load in idle busy; do
    runs=$idle_runs
    if [ "$load" = busy ]; then
        runs=$busy_runs
        start_hogs
    fi
    echo "== driver figures, $load (build/bench/voice_timing $idle_runs)"
    for driver in dummy disk "${servers[@]}"; do
        echo "-- $driver"
        environment=(SDL_AUDIODRIVER="$driver" SDL_DISKAUDIOFILE=/dev/null)
        if [ -f "$work/servers/$driver.env" ]; then
            mapfile -t lines < "$work/servers/$driver.env"
            environment+=("${lines[@]}")
        fi
        env "${environment[@]}" "$build/bench/voice_timing" "$idle_runs" 2>/dev/null
    done
    echo "== trelk on the servers, $load: $runs runs each"
    # PulseAudio plays beside PipeWire; PipeWire's two clients take turns on
    # its one sink.
    play_runs pulseaudio "$load" "$runs" &
    beside=$!
    play_runs pipewire "$load" "$runs"
    play_runs pipewire-pulse "$load" "$runs"
    # The table still comes if PulseAudio's runs stopped on an error.
    wait "$beside" || echo "measure_voice: PulseAudio's $load runs ended early" >&2
    stop_hogs
done

python3 - "$work/results" "${servers[@]}" <<'PY'
import math, os, sys
folder, servers = sys.argv[1], sys.argv[2:]
def stats(values):
    values = sorted(v for v in values if not math.isnan(v))
    if not values: return "      -        -"
    return "%7.1f  %7.1f" % (values[len(values) // 2], values[min(len(values) - 1, len(values) * 95 // 100)])
print()
print("%-24s %-5s %4s | %-16s | %-16s | %-16s | %-16s | %5s %5s %4s %4s %5s" % (
    "server", "load", "runs", "start ms med p95", "end ms med p95", "gap ms med p95", "lost ms med p95",
    "exact", "gaps", "exit", "intr", "under"))
for load in ("idle", "busy"):
  for build in ("", "-before"):
    for server in servers:
        path = os.path.join(folder, "%s-%s%s" % (server, load, build))
        if not os.path.exists(path): continue
        rows = [[float(x) for x in line.split()] for line in open(path)]
        col = lambda k: [row[k] for row in rows]
        gaps = col(2)
        underruns = [u for u in col(7) if not math.isnan(u)]
        print("%-24s %-5s %4d | %s | %s | %s | %s | %5d %5d %4d %4d %5s" % (
            server + (" (before)" if build else ""), load, len(rows), stats(col(0)), stats(col(1)),
            stats([g / 44.1 for g in gaps]), stats([l / 44.1 for l in col(3)]),
            sum(col(4)), sum(1 for g in gaps if g > 0), sum(1 for s in col(5) if s != 0), sum(col(6)),
            "%d" % sum(underruns) if underruns else "-"))
print("start: first sound at the sink after trelk was started; end: trelk's exit after the last sound")
print("reached the sink; gap: sound inserted into the voice; lost: voice missing from the recording;")
print("exact: runs equal to the disk output; gaps: runs with any gap; exit: nonzero exits; intr: runs")
print("that printed Interrupt error;")
print("under: underruns PulseAudio logged of our stream while it played (none logged by PipeWire)")
PY
