#!/usr/bin/env bash
# The voice on every audio output we support, idle and with every core busy:
# the driver's start latency, end overrun, underruns and audio CPU
# (build/bench/voice_timing; start is when the first sound is handed to the
# device, the server's latency comes on top), and on PulseAudio and PipeWire
# the gaps in what
# reached the sink: trelk plays the demo while the sink's monitor is
# recorded, and the recording is compared with SDL's disk output.
# usage: bench/measure_voice.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-10}"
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

# Gaps: frames the recording holds beyond the disk output, what the recorder
# missed of the start, and whether the rest is the disk output exactly.
# Start: the first sound in the recording after what it held when trelk was
# started (the recorder's own 10 ms latency included).
compare() {
    python3 - "$work/disk.raw" "$1" "$2" <<'PY'
import array, sys
def load(path):
    a = array.array('h'); a.frombytes(open(path, 'rb').read()); return a
disk, rec, before = load(sys.argv[1]), load(sys.argv[2]), int(sys.argv[3]) // 2
def span(a):
    first = next((i for i, v in enumerate(a) if v), None)
    if first is None: return None, None
    last = next(i for i in range(len(a) - 1, -1, -1) if a[i])
    return first - first % 2, last + 1 + (last + 1) % 2
fd, ld = span(disk); fr, lr = span(rec)
if fr is None: print("nothing recorded"); sys.exit()
lost = next((k for k in range(0, 133) if rec[fr:fr + 4000] == disk[fd + 2 * k:fd + 2 * k + 4000]), None)
extra = ((lr - fr) - (ld - fd)) // 2 + (lost or 0)
print("first sound %.1f ms  gap frames %d  missed at the start %s frames  equal to the disk output: %s" %
      ((fr - before) / 2 / 44.1, extra, lost, lost is not None and rec[fr:lr] == disk[fd + 2 * lost:ld]))
PY
}

for load in idle busy; do
    [ "$load" = busy ] && start_hogs
    for driver in dummy disk pulseaudio pipewire; do
        echo "== $driver, $load"
        environment=(SDL_AUDIODRIVER="$driver" SDL_DISKAUDIOFILE=/dev/null)
        if [ -f "$work/servers/$driver.env" ]; then
            mapfile -t lines < "$work/servers/$driver.env"
            environment+=("${lines[@]}")
        fi
        env "${environment[@]}" "$build/bench/voice_timing" "$runs" 2>/dev/null
        [ -f "$work/servers/$driver.env" ] || continue
        for run in $(seq "$runs"); do
            env "${environment[@]}" chrt -f 10 parec --latency-msec=10 --device=trelk_sink.monitor --format=s16le \
                --rate=44100 --channels=2 --raw > "$work/rec.raw" 2>/dev/null &
            recorder=$!
            sleep 0.5
            recorded_before=$(stat -c %s "$work/rec.raw")
            env "${environment[@]}" SDL_VIDEODRIVER=dummy "$build/player/trelk" "$work/demo/demo.fli" \
                "$work/demo/demo.voc" > "$work/out.txt" 2>&1 || echo "trelk exit status $?"
            grep -q "Interrupt error" "$work/out.txt" && echo "Interrupt error"
            sleep 0.3
            kill "$recorder"; wait "$recorder" 2>/dev/null || true
            echo -n "run $run: "
            compare "$work/rec.raw" "$recorded_before"
        done
    done
    stop_hogs
done
