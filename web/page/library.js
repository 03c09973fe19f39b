// SPDX-License-Identifier: MIT
// The WebAssembly library as the page uses it: one animation and one voice
// at a time, passed in as bytes.
import create_trelk_module from './trelk.js';

const CHUNK_NAMES = new Map([
    [4, 'COLOR_256'], [7, 'DELTA_FLC'], [11, 'FLI_COLOR'], [12, 'FLI_LC'], [13, 'FLI_BLACK'],
    [15, 'FLI_BRUN'], [16, 'FLI_COPY'], [18, 'PSTAMP'],
]);
const VOC_BLOCK_NAMES = ['end', 'sound', 'continue', 'silence', 'marker', 'text', 'repeat', 'repeat end',
    'extended', 'sound (new format)'];

export async function load_library() {
    return new Library(await create_trelk_module());
}

class Library {
    constructor(module) {
        this.m = module;
    }

    // Runs `use(pointer)` with a copy of `bytes` in the module's memory.
    with_bytes(bytes, use) {
        const pointer = this.m._malloc(Math.max(bytes.length, 1));
        try {
            this.m.HEAPU8.set(bytes, pointer);
            return use(pointer);
        } finally {
            this.m._free(pointer);
        }
    }

    error_text(code) {
        return this.m.UTF8ToString(this.m._web_error_text(code));
    }

    // An ErrCode; the first frame is decoded when it is 0.
    load_animation(bytes) {
        return this.with_bytes(bytes, (pointer) => this.m._web_anim_load(pointer, bytes.length));
    }

    // Walks the rest of the file for the chunk mix, which is empty until then.
    survey_animation() {
        return this.m._web_anim_survey();
    }

    animation_facts() {
        const m = this.m;
        const mix = [];
        let named = 0;
        for (const [type, name] of CHUNK_NAMES) {
            const count = m._web_anim_chunk_count(type);
            if (count > 0) mix.push(`${name} ${count}`);
            named += count;
        }
        const others = m._web_anim_chunk_count(-1) - named;
        if (others > 0) mix.push(`other ${others}`);
        return {
            width: m._web_anim_width(),
            height: m._web_anim_height(),
            frames: m._web_anim_frames(),
            speed: m._web_anim_speed(),
            interval_seconds: m._web_anim_interval_seconds(),
            speed_in_ms: m._web_anim_speed_in_ms() === 1,
            aspect_x: m._web_anim_aspect_x(),
            aspect_y: m._web_anim_aspect_y(),
            chunk_mix: mix.join(', '),
        };
    }

    next_frame() {
        return this.m._web_anim_next();
    }

    // The picture after `sequence` frames in play order.
    seek_frame(sequence) {
        return this.m._web_anim_seek(sequence);
    }

    frames_shown() {
        return this.m._web_anim_shown();
    }

    // The frame of the pass on hand (1 also after the ring frame).
    frame_on_hand() {
        return this.m._web_anim_frame();
    }

    picture_size() {
        return {width: this.m._web_anim_width(), height: this.m._web_anim_height()};
    }

    // RGBA bytes of the current picture, valid until the module's memory
    // next grows.
    picture() {
        const {width, height} = this.picture_size();
        const pointer = this.m._web_anim_picture();
        return new Uint8ClampedArray(this.m.HEAPU8.buffer, pointer, width * height * 4);
    }

    // Benchmarks: passes through the reader as the player reads, or through
    // the decoders alone from the file's bytes (records_per_pass records each).
    decode_passes(passes) {
        return this.m._web_anim_decode_passes(passes);
    }

    decode_records(passes) {
        return this.m._web_anim_decode_records(passes);
    }

    records_per_pass() {
        return this.m._web_anim_record_count() - 1;
    }

    // True when the header passes its check.
    load_voice(bytes) {
        return this.with_bytes(bytes, (pointer) => this.m._web_voc_load(pointer, bytes.length)) === 1;
    }

    voice_facts() {
        const blocks = [];
        VOC_BLOCK_NAMES.forEach((name, type) => {
            const count = this.m._web_voc_block_count(type);
            if (count > 0) blocks.push(`${name} ${count}`);
        });
        return {
            seconds: this.m._web_voc_seconds(),
            endless: this.m._web_voc_endless() === 1,
            blocks: blocks.join(', '),
        };
    }

    // Plays the voice from its start at `rate_hz`: next_voice_frames() then
    // gives its stereo frames, resampled as the native voice plays them.
    play_voice(rate_hz) {
        this.m._web_voc_play(rate_hz);
    }

    // The next stereo frames, interleaved 16-bit, valid until the next call;
    // an empty array once the voice has ended.
    next_voice_frames() {
        const frames = this.m._web_voc_resampled();
        return new Int16Array(this.m.HEAP16.buffer, this.m._web_voc_out(), 2 * frames);
    }
}
