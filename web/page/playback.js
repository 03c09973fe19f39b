// SPDX-License-Identifier: MIT
// Frame timing as the players keep it: frame 1 at the start of the sound,
// then frames 2..N and the ring frame again and again, one interval apart,
// for as long as the sound lasts (without sound, until stopped). The clock
// is the audio clock when there is sound.

// A clock for playing without sound: performance time that can be paused.
export class WallClock {
    constructor() {
        this.origin = performance.now();
        this.paused_at = null;
    }

    now() {
        const at = this.paused_at ?? performance.now();
        return (at - this.origin) / 1000;
    }

    pause() {
        if (this.paused_at === null) this.paused_at = performance.now();
    }

    resume() {
        if (this.paused_at === null) return;
        this.origin += performance.now() - this.paused_at;
        this.paused_at = null;
    }
}

// The audio context's clock, from the voice's start; pausing suspends the
// context, so sound and pictures stop together.
export class AudioClock {
    constructor(voice_player) {
        this.voice = voice_player;
    }

    now() {
        return this.voice.position();
    }

    pause() {
        return this.voice.context.suspend();
    }

    resume() {
        return this.voice.context.resume();
    }
}

// Drives one animation on `clock`, decoded by the page library's worker
// one request ahead: the next pictures are decoded while the current one is
// shown, and each is shown at its time. A file whose frames decode slower
// than they play falls behind rather than piling up requests. `show()` is
// called after every change of picture; `finish(code)` once, when the sound
// has played out (code 0) or a frame could not be read (its ErrCode).
export class Playback {
    constructor(library, clock, {end_seconds, show, finish}) {
        this.library = library;
        this.clock = clock;
        this.end_seconds = end_seconds;
        this.show = show;
        this.finish = finish;
        const facts = library.animation_facts();
        this.frames = facts.frames;
        this.interval_seconds = facts.interval_seconds;
        this.paused = false;
        this.running = false;
        this.request = 0;
        // Frame `shown` + k is due at anchor_seconds + k intervals.
        this.anchor_seconds = 0;
        this.anchor_shown = 1;
    }

    // The picture of frame 1 is the page's to draw, when it has it.
    start() {
        this.running = true;
        this.request = requestAnimationFrame(() => this.tick());
    }

    stop() {
        this.running = false;
        cancelAnimationFrame(this.request);
    }

    // The last frame due at `now`; a speed of 0 shows one frame a display
    // frame.
    due_frame(now) {
        if (this.interval_seconds <= 0) return this.library.frames_shown() + 1;
        return this.anchor_shown + Math.floor((now - this.anchor_seconds) / this.interval_seconds);
    }

    tick() {
        if (!this.running) return;
        const now = this.clock.now();
        if (now >= this.end_seconds()) {
            this.stop();
            this.finish(0);
            return;
        }
        if (!this.paused && this.frames > 0) {
            const library = this.library;
            const due = this.due_frame(now);
            if (library.ahead !== null && library.ahead.shown <= due) {
                const before = library.frames_shown();
                const code = library.show_ahead();
                if (library.frames_shown() !== before) this.show();
                if (code < 0) {
                    this.stop();
                    this.finish(code);
                    return;
                }
            }
            if (library.ahead === null && !library.busy) {
                library.decode_ahead(Math.max(due, library.frames_shown() + 1));
            }
        }
        this.request = requestAnimationFrame(() => this.tick());
    }

    // After a step the frames go on one interval from now.
    reanchor() {
        this.anchor_seconds = this.clock.now();
        this.anchor_shown = this.library.frames_shown();
    }

    async toggle_pause() {
        this.paused = !this.paused;
        if (this.paused) {
            await this.clock.pause();
        } else {
            await this.clock.resume();
        }
    }

    // One frame on or back in play order from the last one asked for, while
    // paused. An ErrCode.
    async step(direction) {
        if (!this.paused) return 0;
        const code = await this.library.step(direction);
        if (!this.running) return 0;
        this.reanchor();
        this.show();
        return code;
    }
}
