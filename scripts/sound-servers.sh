#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts (or stops) a PulseAudio and a PipeWire server of our own, each with
# a null sink named trelk_sink at 44.1 kHz, as user-level daemons in DIR, so
# that the end-to-end voice tests play on real sound servers and record the
# sink's monitor. Nothing of the machine's own audio set-up is touched.
#
#   scripts/sound-servers.sh start DIR   # writes DIR/pulseaudio.env, pipewire.env, pipewire-pulse.env
#   scripts/sound-servers.sh stop DIR
#
# Each .env file holds NAME=VALUE lines: the environment a client needs
# (SDL_AUDIODRIVER included) to reach that server, TRELK_SERVER_PID_FILE, the
# process that serves that client (for tests that stop it), and
# TRELK_RECORDINGS, a folder for recordings of the sink; the recorder
# reaches both servers through the PulseAudio protocol (pipewire-pulse for
# PipeWire).
#
# The servers' sockets and logs and that folder are on a memory file system
# (/dev/shm) where there is one: PulseAudio writes its debug log from the
# sink's real-time thread, and a recorder writes as the sink plays, so a
# disk held up by other writers would otherwise stall the sound itself. DIR
# keeps the .env and pid files and the name of that folder.
set -euo pipefail
action="${1:-}"
dir="${2:-}"
if [ -z "$action" ] || [ -z "$dir" ]; then
    echo "usage: $0 start|stop DIR" >&2
    exit 2
fi

# The folder for sockets, logs and recordings, made by start.
make_runtime() {
    local runtime
    if [ -d /dev/shm ] && [ -w /dev/shm ] && runtime="$(mktemp -d /dev/shm/trelk-sound.XXXXXX)"; then
        :
    else
        runtime="$dir/run"
        mkdir -p "$runtime"
    fi
    echo "$runtime" > "$dir/runtime"
    echo "$runtime"
}

remove_runtime() {
    [ -f "$dir/runtime" ] || return 0
    local runtime
    runtime="$(cat "$dir/runtime")"
    case "$runtime" in
        /dev/shm/trelk-sound.* | "$dir/run") rm -rf "$runtime" ;;
    esac
    rm -f "$dir/runtime"
}

stop_pids() {
    for pidfile in "$dir"/*.pid; do
        [ -e "$pidfile" ] || continue
        kill "$(cat "$pidfile")" 2>/dev/null || true
        rm -f "$pidfile"
    done
}

# Waits up to five seconds for a command to succeed.
wait_for() {
    for _ in $(seq 50); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    return 1
}

start_pulseaudio() {
    command -v pulseaudio >/dev/null || { echo "sound-servers: pulseaudio not installed" >&2; return 1; }
    local pa="$run/pulseaudio"
    mkdir -p "$pa"
    cat > "$pa/default.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$pa/native
load-module module-null-sink sink_name=trelk_sink norewinds=1 rate=44100 channels=2
set-default-sink trelk_sink
PA
    # A stream's underruns are logged at debug level; the tests read them there.
    HOME="$pa" XDG_RUNTIME_DIR="$pa" pulseaudio --system=false -n -F "$pa/default.pa" --exit-idle-time=-1 \
        --daemonize=no --log-target="file:$pa/server.log" --log-level=debug >/dev/null 2>&1 &
    echo $! > "$dir/pulseaudio.pid"
    wait_for env PULSE_SERVER="unix:$pa/native" pactl info || { echo "sound-servers: PulseAudio did not start" >&2; return 1; }
    cat > "$dir/pulseaudio.env" <<ENV
SDL_AUDIODRIVER=pulseaudio
PULSE_SERVER=unix:$pa/native
TRELK_SERVER_LOG=$pa/server.log
TRELK_SERVER_PID_FILE=$dir/pulseaudio.pid
TRELK_RECORDINGS=$run/recordings
ENV
}

start_pipewire() {
    command -v pipewire >/dev/null || { echo "sound-servers: pipewire not installed" >&2; return 1; }
    local pw="$run/pipewire"
    mkdir -p "$pw/config/pipewire/pipewire.conf.d"
    # The graph runs at the sink's rate, so nothing is resampled on the way.
    cat > "$pw/config/pipewire/pipewire.conf.d/trelk.conf" <<CONF
context.properties = {
    default.clock.rate = 44100
    default.clock.allowed-rates = [ 44100 ]
}
CONF
    local environment=(HOME="$pw" XDG_RUNTIME_DIR="$pw" XDG_CONFIG_HOME="$pw/config"
                       DBUS_SESSION_BUS_ADDRESS="unix:path=$pw/bus")
    env "${environment[@]}" dbus-daemon --session --nofork --address="unix:path=$pw/bus" >/dev/null 2>&1 &
    echo $! > "$dir/dbus.pid"
    wait_for test -S "$pw/bus"
    env "${environment[@]}" pipewire >"$pw/pipewire.log" 2>&1 &
    echo $! > "$dir/pipewire.pid"
    wait_for test -S "$pw/pipewire-0"
    env "${environment[@]}" wireplumber >"$pw/wireplumber.log" 2>&1 &
    echo $! > "$dir/wireplumber.pid"
    env "${environment[@]}" pipewire-pulse >"$pw/pipewire-pulse.log" 2>&1 &
    echo $! > "$dir/pipewire-pulse.pid"
    wait_for env "${environment[@]}" PULSE_SERVER="unix:$pw/pulse/native" pactl info ||
        { echo "sound-servers: pipewire-pulse did not start" >&2; return 1; }
    env "${environment[@]}" pw-cli create-node adapter '{ factory.name=support.null-audio-sink
        node.name=trelk_sink media.class=Audio/Sink object.linger=true audio.position=[FL FR]
        audio.rate=44100 }' >/dev/null
    wait_for sh -c "env PULSE_SERVER=unix:$pw/pulse/native pactl list short sinks | grep -q trelk_sink" ||
        { echo "sound-servers: no null sink on PipeWire" >&2; return 1; }
    # SDL plays on PipeWire natively, or through pipewire-pulse as it does
    # where only its PulseAudio driver is built.
    for client in pipewire:pipewire pipewire-pulse:pulseaudio; do
        {
            echo "SDL_AUDIODRIVER=${client#*:}"
            for assignment in "${environment[@]}"; do echo "$assignment"; done
            echo "PULSE_SERVER=unix:$pw/pulse/native"
            echo "TRELK_SERVER_PID_FILE=$dir/${client%%:*}.pid"
            echo "TRELK_RECORDINGS=$run/recordings"
        } > "$dir/${client%%:*}.env"
    done
}

case "$action" in
    start)
        mkdir -p "$dir"
        stop_pids
        remove_runtime
        rm -f "$dir"/*.env
        run="$(make_runtime)"
        mkdir -p "$run/recordings"
        status=0
        start_pulseaudio || status=1
        start_pipewire || status=1
        exit $status
        ;;
    stop)
        stop_pids
        remove_runtime
        rm -rf "$dir"
        ;;
    *)
        echo "usage: $0 start|stop DIR" >&2
        exit 2
        ;;
esac
