// SPDX-License-Identifier: MIT
// The voice on Web Audio: the library resamples it to the audio context's
// rate with the native voice's resampler, so the page hands the browser
// buffers at the context's own rate, played back to back on whole frames
// of the audio clock, and the browser plays the samples as they are.

// About how long one buffer plays, and how far ahead of the audio clock
// sound is scheduled while it plays.
const SEGMENT_SECONDS = 1;
const AHEAD_SECONDS = 2;
const FILL_EVERY_MS = 250;

// A VOC file's sound as AudioBuffers at `rate_hz` in playing order: sound
// and silence blocks at their own rates, repeats played as the file says
// (an endless one without end), as the native voice plays them.
export class VocSegments {
    constructor(library) {
        this.library = library;
        this.rate_hz = 0;
        this.ended = true;
    }

    restart(rate_hz) {
        this.rate_hz = rate_hz;
        this.library.play_voice(rate_hz);
        this.ended = false;
    }

    next() {
        if (this.ended) return null;
        const pieces = [];
        let frames = 0;
        while (frames < this.rate_hz * SEGMENT_SECONDS) {
            const stereo = this.library.next_voice_frames();
            if (stereo.length === 0) {
                this.ended = true;
                break;
            }
            pieces.push(Int16Array.from(stereo));
            frames += stereo.length / 2;
        }
        if (frames === 0) return null;
        const left = new Float32Array(frames);
        const right = new Float32Array(frames);
        let at = 0;
        for (const stereo of pieces) {
            for (let f = 0; f < stereo.length / 2; ++f, ++at) {
                left[at] = stereo[2 * f] / 32768;
                right[at] = stereo[2 * f + 1] / 32768;
            }
        }
        const buffer = new AudioBuffer({numberOfChannels: 2, length: frames, sampleRate: this.rate_hz});
        buffer.copyToChannel(left, 0);
        buffer.copyToChannel(right, 1);
        return buffer;
    }
}

// Sound the browser decoded itself (WAV, Ogg, MP3): one buffer, at the
// rate of the context that decoded it.
export class DecodedSegments {
    constructor(audio_buffer) {
        this.audio_buffer = audio_buffer;
        this.taken = true;
    }

    restart() {
        this.taken = false;
    }

    next() {
        if (this.taken) return null;
        this.taken = true;
        return this.audio_buffer;
    }
}

// Plays segments back to back from context time `start_time`, each on the
// frame of the audio clock where the one before it ends. The end of the
// sound is known once the last segment has been scheduled.
export class VoicePlayer {
    constructor(context, segments) {
        this.context = context;
        this.segments = segments;
        this.nodes = new Set();
        this.timer = 0;
        this.start_frame = 0;
        this.start_time = 0;
        this.scheduled_frames = 0;
        this.ended = false;
    }

    // Starts on the first frame of the audio clock at or after `start_time`.
    start(start_time) {
        this.stop();
        const rate_hz = this.context.sampleRate;
        this.segments.restart(rate_hz);
        this.start_frame = Math.ceil(start_time * rate_hz);
        this.start_time = this.start_frame / rate_hz;
        this.scheduled_frames = 0;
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

    scheduled_seconds() {
        return this.scheduled_frames / this.context.sampleRate;
    }

    // The sound's length once known, else Infinity.
    end_seconds() {
        return this.ended ? this.scheduled_seconds() : Infinity;
    }

    fill(until_seconds) {
        const rate_hz = this.context.sampleRate;
        while (!this.ended && this.scheduled_seconds() < until_seconds) {
            const buffer = this.segments.next();
            if (buffer === null) {
                this.ended = true;
                clearInterval(this.timer);
                break;
            }
            const node = new AudioBufferSourceNode(this.context, {buffer});
            node.connect(this.context.destination);
            node.onended = () => this.nodes.delete(node);
            node.start((this.start_frame + this.scheduled_frames) / rate_hz);
            this.nodes.add(node);
            this.scheduled_frames += Math.round(buffer.duration * rate_hz);
        }
    }
}
