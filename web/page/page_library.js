// SPDX-License-Identifier: MIT
// The library as the page uses it: the voice in this thread's module, the
// animation in a worker (decoder_worker.js), so that however long a file
// takes to decode, the page answers its keys and the next file at once.
// The animation's requests answer asynchronously; its picture and the count
// of frames shown are those of the last picture the worker sent.
import {load_library} from './library.js';

// What a request gets when its worker was given up for a newer file.
const ABANDONED = Object.freeze({abandoned: true, code: 0});

const ERR_UNKNOWN = -1;
const ERR_NO_FILE = -3;
// Frames decoded in one request at most this long, so that a file whose
// frames decode slower than they play still shows pictures now and then.
const ADVANCE_BUDGET_MS = 50;

class DecoderWorker {
    constructor() {
        this.worker = new Worker(new URL('./decoder_worker.js', import.meta.url), {type: 'module'});
        this.waiting = new Map();
        this.next_id = 1;
        // What every request gets once the worker has ended.
        this.failure = null;
        this.worker.onmessage = (event) => {
            const resolve = this.waiting.get(event.data.id);
            this.waiting.delete(event.data.id);
            resolve(event.data);
        };
        // A worker that fails (its module could not start or stopped)
        // answers everything it was asked with a failure.
        this.worker.onerror = (event) => {
            event.preventDefault();
            this.end({code: ERR_UNKNOWN, error: event.message});
        };
    }

    get busy() {
        return this.waiting.size > 0;
    }

    ask(request) {
        if (this.failure !== null) return Promise.resolve(this.failure);
        const id = this.next_id++;
        this.worker.postMessage({...request, id});
        return new Promise((resolve) => this.waiting.set(id, resolve));
    }

    end(reply = ABANDONED) {
        this.worker.terminate();
        this.failure = reply;
        for (const resolve of this.waiting.values()) resolve(reply);
        this.waiting.clear();
    }
}

export async function load_page_library() {
    return new PageLibrary(await load_library());
}

// The current picture is the one on the canvas; a picture decoded ahead
// waits in `ahead` until the page shows it at its time.
class PageLibrary {
    constructor(library) {
        this.library = library;
        // A worker started ahead, so that a new file never waits for one.
        this.spare = new DecoderWorker();
        this.decoder = null;
        this.facts = null;
        this.current = {shown: 0, frame: 0, bitmap: null};
        this.ahead = null;
        // The sequence the page last asked to see: steps go on from there.
        this.wanted = 0;
        // Counts the requests whose answer replaces the current picture; a
        // picture decoded ahead of an older count is dropped.
        this.epoch = 0;
        this.settle_waiters = [];
    }

    error_text(code) {
        return this.library.error_text(code);
    }

    get busy() {
        return this.decoder?.busy ?? false;
    }

    // Waits for every answer the animation's worker owes.
    settled() {
        if (!this.busy) return Promise.resolve();
        return new Promise((resolve) => this.settle_waiters.push(resolve));
    }

    // Asks the worker, and has `take(reply)` take in its answer before
    // anyone waiting for the worker to settle hears of it. The answer, or
    // ABANDONED when the worker was given up meanwhile.
    async ask(request, take = () => {}) {
        const decoder = this.decoder;
        if (decoder === null) return {code: ERR_NO_FILE};
        const reply = await decoder.ask(request);
        if (decoder !== this.decoder) return ABANDONED;
        if (decoder.failure !== null) this.decoder = null;
        if (reply.facts) this.facts = reply.facts;
        take(reply);
        if (!this.busy) for (const resolve of this.settle_waiters.splice(0)) resolve();
        return reply;
    }

    // Asks for a picture to be shown as soon as it comes. An ErrCode.
    async ask_now(request) {
        const epoch = ++this.epoch;
        this.ahead?.bitmap?.close();
        this.ahead = null;
        const reply = await this.ask(request, (answer) => {
            if (epoch === this.epoch) this.make_current(answer.shown, answer.frame, answer.picture);
            else answer.picture?.close();
        });
        return reply.code;
    }

    // An ErrCode; the first frame is decoded when it is 0. A worker still
    // busy with the last file is given up for the one started ahead (or
    // for a new one, should that have failed).
    async load_animation(bytes) {
        if (this.decoder === null || this.decoder.busy) {
            this.decoder?.end();
            this.decoder = this.spare.failure === null ? this.spare : new DecoderWorker();
            this.spare = new DecoderWorker();
        }
        this.facts = null;
        this.make_current(0, 0, null);
        this.wanted = 1;
        return this.ask_now({op: 'load', bytes});
    }

    // The chunk mix of the facts, after walking the whole file.
    async survey_animation() {
        return (await this.ask({op: 'survey'})).code;
    }

    // The loaded file's facts as the worker last gave them: chunk_mix is
    // null until the survey has ended.
    animation_facts() {
        return this.facts;
    }

    // Decodes on in play order to sequence `to`, or as far as the worker
    // gets in one go, into `ahead`: {shown, frame, bitmap, code}.
    async decode_ahead(to) {
        const epoch = this.epoch;
        await this.ask({op: 'advance', to, budget_ms: ADVANCE_BUDGET_MS}, (reply) => {
            if (epoch !== this.epoch) {
                reply.picture?.close();
                return;
            }
            this.ahead = {shown: reply.shown, frame: reply.frame, bitmap: reply.picture, code: reply.code};
        });
    }

    // The picture decoded ahead becomes the current one; its ErrCode.
    show_ahead() {
        const {shown, frame, bitmap, code} = this.ahead;
        this.ahead = null;
        this.make_current(shown, frame, bitmap);
        this.wanted = this.current.shown;
        return code;
    }

    // One frame on or back from the one last asked to see. An ErrCode.
    async step(direction) {
        this.wanted = direction > 0 ? this.wanted + 1 : Math.max(1, this.wanted - 1);
        if (direction > 0) return this.ask_now({op: 'advance', to: this.wanted, budget_ms: Infinity});
        return this.ask_now({op: 'seek', to: this.wanted});
    }

    // The picture after `sequence` frames in play order.
    async seek_frame(sequence) {
        this.wanted = sequence;
        return this.ask_now({op: 'seek', to: sequence});
    }

    // The picture of `shown` frames, frame `frame` of its pass, if it came
    // (else the current one stays); the one it replaces is given back.
    make_current(shown, frame, bitmap) {
        if (bitmap === null && shown !== 0) return;
        this.current.bitmap?.close();
        this.current = {shown, frame, bitmap};
    }

    frames_shown() {
        return this.current.shown;
    }

    frame_on_hand() {
        return this.current.frame;
    }

    // The current picture as an ImageBitmap, once: the canvas it is given
    // to keeps it. Null when it was taken already.
    take_picture() {
        const bitmap = this.current.bitmap;
        this.current.bitmap = null;
        return bitmap;
    }

    load_voice(bytes) {
        return this.library.load_voice(bytes);
    }

    voice_facts() {
        return this.library.voice_facts();
    }

    play_voice(rate_hz) {
        this.library.play_voice(rate_hz);
    }

    next_voice_frames() {
        return this.library.next_voice_frames();
    }
}
