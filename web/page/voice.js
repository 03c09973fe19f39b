// The voice on Web Audio: the library's pieces gathered into runs of one
// rate and channel count, each run handed to the browser as a buffer at the
// run's own rate and scheduled back to back on the audio clock, so that the
// browser does the resampling to the device.
import {PIECE_MARKER, PIECE_SILENCE, PIECE_SOUND} from './library.js';

// Longest run in one buffer, and how far ahead of the audio clock sound is
// scheduled while it plays.
const SEGMENT_SECONDS = 1;
const AHEAD_SECONDS = 2;
const FILL_EVERY_MS = 250;
// The buffer rates the browser takes.
const BUFFER_RATE_MIN = 3000;
const BUFFER_RATE_MAX = 768000;

// A run holds one frame more than it plays: the frame that follows it (or
// its last one again where the sound does not go on at the same rate), so
// that the browser's interpolation runs on across the join to the next run.
function new_segment(rate_hz, channels) {
    const capacity = Math.max(1, Math.ceil(rate_hz * SEGMENT_SECONDS));
    const data = [];
    for (let c = 0; c < channels; ++c) data.push(new Float32Array(capacity + 1));
    return {rate_hz, channels, frames: 0, capacity, data};
}

// A source node that plays the run's frames at the run's rate, and how long
// it plays in the buffer's own time.
function segment_node(context, segment) {
    const buffer_rate = Math.min(BUFFER_RATE_MAX, Math.max(BUFFER_RATE_MIN, segment.rate_hz));
    const buffer = context.createBuffer(segment.channels, segment.frames + 1, buffer_rate);
    for (let c = 0; c < segment.channels; ++c) buffer.copyToChannel(segment.data[c].subarray(0, segment.frames + 1), c);
    const node = context.createBufferSource();
    node.buffer = buffer;
    node.playbackRate.value = segment.rate_hz / buffer_rate;
    return {node, buffer_seconds: segment.frames / buffer_rate};
}

// A VOC file's sound as segments {seconds, node(context)}, in playing
// order: sound and silence blocks at their own rates, repeats played as the
// file says (an endless one without end). Silence holds the last level.
export class VocSegments {
    constructor(library) {
        this.library = library;
        this.restart();
    }

    restart() {
        this.library.restart_voice();
        this.last = [0, 0];
        this.pending = null;
        this.ready = [];
        this.ended = false;
    }

    next() {
        while (this.ready.length === 0 && !this.ended) {
            const piece = this.library.next_voice_piece();
            if (piece.kind === PIECE_SOUND || piece.kind === PIECE_SILENCE) {
                this.append(piece);
            } else if (piece.kind !== PIECE_MARKER) {
                this.ended = true;
                this.close_pending(null);
            }
        }
        const segment = this.ready.shift();
        if (segment === undefined) return null;
        return {seconds: segment.frames / segment.rate_hz, node: (context) => segment_node(context, segment)};
    }

    // Ends the run being gathered; `next_frame` is the frame after it when
    // the sound goes on at its rate.
    close_pending(next_frame) {
        const segment = this.pending;
        this.pending = null;
        if (segment === null || segment.frames === 0) return;
        for (let c = 0; c < segment.channels; ++c) {
            segment.data[c][segment.frames] = next_frame !== null ? next_frame[c] : segment.data[c][segment.frames - 1];
        }
        this.ready.push(segment);
    }

    frame_at(piece, offset, channels) {
        if (piece.samples === null) return this.last.slice(0, channels);
        return Array.from({length: channels}, (_, c) => piece.samples[offset * channels + c] / 32768);
    }

    append(piece) {
        const channels = Math.max(1, piece.channels);
        for (let offset = 0; offset < piece.frames;) {
            const segment = this.pending;
            if (segment !== null && (segment.rate_hz !== piece.rate_hz || segment.channels !== channels)) {
                this.close_pending(null);
            } else if (segment !== null && segment.frames === segment.capacity) {
                this.close_pending(this.frame_at(piece, offset, channels));
            }
            this.pending ??= new_segment(piece.rate_hz, channels);
            const into = this.pending;
            const n = Math.min(piece.frames - offset, into.capacity - into.frames);
            for (let c = 0; c < channels; ++c) {
                const out = into.data[c];
                if (piece.samples === null) {
                    out.fill(this.last[c], into.frames, into.frames + n);
                    continue;
                }
                for (let f = 0; f < n; ++f) out[into.frames + f] = piece.samples[(offset + f) * channels + c] / 32768;
                this.last[c] = out[into.frames + n - 1];
            }
            if (channels === 1) this.last[1] = this.last[0];
            into.frames += n;
            offset += n;
        }
    }
}

// Sound the browser decoded itself (WAV, Ogg, MP3): one segment.
export class DecodedSegments {
    constructor(audio_buffer) {
        this.audio_buffer = audio_buffer;
        this.restart();
    }

    restart() {
        this.taken = false;
    }

    next() {
        if (this.taken) return null;
        this.taken = true;
        const buffer = this.audio_buffer;
        return {
            seconds: buffer.duration,
            node: (context) => {
                const node = context.createBufferSource();
                node.buffer = buffer;
                return {node, buffer_seconds: buffer.duration};
            },
        };
    }
}

// Plays segments back to back from context time `start_time`. The end of
// the sound is known once the last segment has been scheduled.
export class VoicePlayer {
    constructor(context, segments) {
        this.context = context;
        this.segments = segments;
        this.nodes = new Set();
        this.timer = 0;
        this.start_time = 0;
        this.scheduled_seconds = 0;
        this.ended = false;
    }

    start(start_time) {
        this.stop();
        this.segments.restart();
        this.start_time = start_time;
        this.scheduled_seconds = 0;
        this.ended = false;
        this.fill(AHEAD_SECONDS);
        this.timer = setInterval(() => this.fill(this.position() + AHEAD_SECONDS), FILL_EVERY_MS);
    }

    // Schedules the first `seconds` of the sound at once (for rendering it
    // offline).
    start_whole(start_time, seconds) {
        this.start(start_time);
        clearInterval(this.timer);
        this.fill(seconds);
    }

    stop() {
        clearInterval(this.timer);
        this.timer = 0;
        for (const node of this.nodes) node.stop();
        this.nodes.clear();
    }

    // Seconds of sound played so far by the audio clock (negative before the
    // start).
    position() {
        return this.context.currentTime - this.start_time;
    }

    // The sound's length once known, else Infinity.
    end_seconds() {
        return this.ended ? this.scheduled_seconds : Infinity;
    }

    fill(until_seconds) {
        while (!this.ended && this.scheduled_seconds < until_seconds) {
            const segment = this.segments.next();
            if (segment === null) {
                this.ended = true;
                clearInterval(this.timer);
                break;
            }
            const {node, buffer_seconds} = segment.node(this.context);
            node.connect(this.context.destination);
            node.onended = () => this.nodes.delete(node);
            node.start(this.start_time + this.scheduled_seconds, 0, buffer_seconds);
            this.nodes.add(node);
            this.scheduled_seconds += segment.seconds;
        }
    }
}
