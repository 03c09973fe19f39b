// SPDX-License-Identifier: MIT
// The page's window onto the library: one animation and one voice at a time,
// held here, so that the script passes only numbers and byte buffers across.
// This is the one file to change when the library's interface changes.
#include "web/wasm_api.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "anim/decoder.h"
#include "anim/errors.h"
#include "anim/fli_format.h"
#include "anim/fli_walk.h"
#include "anim/flic_cursor.h"
#include "pcsvc/clock_units.h"
#include "voc/voc_info.h"
#include "voc/voc_render.h"

namespace {

constexpr int32_t RGBA_BYTES = 4;
constexpr int32_t CHUNK_TYPES = 256;
constexpr int32_t CHUNK_TOTAL = -1;

struct FrameRecord {
    int64_t data_offset;
    uint32_t data_bytes;
    uint16_t chunks;
};

struct WebAnim {
    bool open;
    FlicCursor cursor;
    int32_t chunk_counts[CHUNK_TYPES];
    int32_t chunk_total;
    std::vector<uint8_t> rgba;
    // The file's bytes, which the reader reads from, and for the decode
    // benchmark its frame records.
    std::vector<uint8_t> bytes;
    std::vector<FrameRecord> records;
};

WebAnim anim;

const FlicInfo& info() {
    return anim.cursor.reader.info;
}

void clear_survey() {
    anim.chunk_total = 0;
    for (int32_t& count : anim.chunk_counts) count = 0;
    anim.records.clear();
}

// The frame records from frame 1 on, and the chunk mix of the facts panel:
// every chunk of every whole frame record, walked as the reader walks them.
// A record that cannot be read ends the survey.
void survey_records(const uint8_t* bytes, int32_t size) {
    clear_survey();
    const bool flc = info().variant == FLIC_VARIANT_FLC;
    int64_t record = info().frame1_offset;
    while (size - record >= FRAME_HEADER_BYTES) {
        FrameHeader header;
        std::memcpy(&header, bytes + record, sizeof header);
        const FliRecordCheck check = fli_check_record(&header, static_cast<uint32_t>(size));
        if (check != FLI_RECORD_FRAME && check != FLI_RECORD_PREFIX) return;
        const uint32_t data_bytes = fli_record_data_bytes(&header);
        if (int64_t{data_bytes} > size - record - FRAME_HEADER_BYTES) return;
        if (check == FLI_RECORD_FRAME) {
            anim.records.push_back({record + FRAME_HEADER_BYTES, data_bytes, header.chunks});
            FliChunkWalk walk =
                fli_chunk_walk(header.chunks, bytes + record + FRAME_HEADER_BYTES,
                               static_cast<int32_t>(data_bytes), flc ? ~0u : FLI_CHUNK_SIZE_MASK);
            FliChunk chunk;
            while (fli_next_chunk(&walk, &chunk) == FLI_CHUNK_NEXT) {
                ++anim.chunk_counts[chunk.type < CHUNK_TYPES ? chunk.type : 0];
                ++anim.chunk_total;
            }
        }
        record += header.size;
    }
}

void close_anim() {
    if (anim.open) flic_cursor_close(&anim.cursor);
    anim.open = false;
}

bool shown_as_mode_13h() {
    return anim.open && info().width == FLI_WIDTH && info().height == FLI_HEIGHT;
}

bool has_own_aspect() {
    return anim.open && info().variant == FLIC_VARIANT_FLC && info().aspect_dx != 0 && info().aspect_dy != 0;
}

// Stereo frames handed to the page at a time.
constexpr int32_t VOICE_OUT_FRAMES = 4096;

struct WebVoice {
    std::vector<uint8_t> bytes;
    VocMemory memory;
    VocInfo info;
    uint8_t window[1 << 16];
    bool playing;  // the renderer is begun and not finished
    VocRenderer renderer;
    int16_t out[2 * VOICE_OUT_FRAMES];
};

WebVoice voice;

void voice_stop() {
    if (voice.playing) voc_render_finish(voice.renderer);
    voice.playing = false;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* web_error_text(int32_t code) {
    return flic_error_text(static_cast<ErrCode>(code));
}

// Takes a copy of the file and shows its first frame, without the survey,
// so that a page shows frame 1 before walking the rest of a large file. An
// ErrCode: the file stays unusable after a negative one.
EMSCRIPTEN_KEEPALIVE int32_t web_anim_load(const uint8_t* bytes, int32_t size) {
    close_anim();
    clear_survey();
    anim.bytes.assign(bytes, bytes + size);
    const FlicSource source = flic_memory_source(anim.bytes.data(), static_cast<int32_t>(anim.bytes.size()));
    const ErrCode opened = flic_cursor_open_source(&source, &anim.cursor);
    if (opened < 0) return opened;
    anim.open = true;
    anim.rgba.assign(static_cast<size_t>(info().width) * info().height * RGBA_BYTES, 0);
    const ErrCode first = flic_cursor_next(&anim.cursor);
    if (first < 0) close_anim();
    return first;
}

EMSCRIPTEN_KEEPALIVE int32_t web_anim_survey() {
    if (!anim.open) return ERR_NO_FILE;
    survey_records(anim.bytes.data(), static_cast<int32_t>(anim.bytes.size()));
    return ERR_OK;
}

EMSCRIPTEN_KEEPALIVE int32_t web_anim_width() {
    return anim.open ? info().width : 0;
}
EMSCRIPTEN_KEEPALIVE int32_t web_anim_height() {
    return anim.open ? info().height : 0;
}
EMSCRIPTEN_KEEPALIVE int32_t web_anim_frames() {
    return anim.open ? info().frames : 0;
}
EMSCRIPTEN_KEEPALIVE int32_t web_anim_speed() {
    return anim.open ? info().speed : 0;
}

// Seconds from one frame to the next as the players space them. An FLI
// speed counts steps of clock units held in 16 bits, signed; an FLC speed
// milliseconds.
EMSCRIPTEN_KEEPALIVE double web_anim_interval_seconds() {
    if (!anim.open) return 0;
    if (info().speed_in_ms) return info().speed / 1000.0;
    const auto interval_units = static_cast<int16_t>(info().speed * CLOCK_UNITS_PER_SPEED);
    return interval_units / CLOCK_UNITS_PER_SECOND;
}

// 1 when the speed counts milliseconds, 0 when it counts FLI speed units.
EMSCRIPTEN_KEEPALIVE int32_t web_anim_speed_in_ms() {
    return anim.open && info().speed_in_ms ? 1 : 0;
}

// The shown shape of one pixel, width to height. 320 x 200 is shown at 4:3
// as mode 13h stretches it; other sizes have square pixels unless an FLC
// file's aspect fields say otherwise. Those count how many pixels across
// match how many down in length (6:5 for 320 x 200, whose pixels are 5
// wide to 6 high).
EMSCRIPTEN_KEEPALIVE int32_t web_anim_aspect_x() {
    if (shown_as_mode_13h()) return 5;
    return has_own_aspect() ? info().aspect_dy : 1;
}
EMSCRIPTEN_KEEPALIVE int32_t web_anim_aspect_y() {
    if (shown_as_mode_13h()) return 6;
    return has_own_aspect() ? info().aspect_dx : 1;
}

// Chunks of one type in the file, or of every type for -1.
EMSCRIPTEN_KEEPALIVE int32_t web_anim_chunk_count(int32_t type) {
    if (type == CHUNK_TOTAL) return anim.chunk_total;
    return type >= 0 && type < CHUNK_TYPES ? anim.chunk_counts[type] : 0;
}

EMSCRIPTEN_KEEPALIVE int32_t web_anim_next() {
    if (!anim.open) return ERR_NO_FILE;
    return flic_cursor_next(&anim.cursor);
}

// The picture after `sequence` records in play order (at least 1).
EMSCRIPTEN_KEEPALIVE int32_t web_anim_seek(uint32_t sequence) {
    if (!anim.open) return ERR_NO_FILE;
    return flic_cursor_seek(&anim.cursor, sequence);
}

EMSCRIPTEN_KEEPALIVE uint32_t web_anim_shown() {
    return static_cast<uint32_t>(anim.cursor.shown);
}

// The current picture as RGBA bytes, through the library's RGB view: FLI
// colour levels are 6-bit, shown as the 8-bit values the DAC puts out; FLC
// levels are 8-bit already. Deep-colour pictures go a line at a time.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_anim_picture() {
    if (!anim.open) return nullptr;
    const FlicCanvas& canvas = *flic_cursor_canvas(&anim.cursor);
    if (canvas.format != FLIC_PIXELS_INDEXED) {
        std::vector<uint8_t> line(static_cast<size_t>(canvas.width) * 3);
        uint8_t* out = anim.rgba.data();
        for (int32_t y = 0; y < canvas.height; ++y) {
            flic_cursor_line_rgb(&anim.cursor, y, line.data());
            for (int32_t x = 0; x < canvas.width; ++x, out += RGBA_BYTES) {
                std::memcpy(out, &line[3 * static_cast<size_t>(x)], 3);
                out[3] = 0xFF;
            }
        }
        return anim.rgba.data();
    }
    uint8_t palette[FLI_COLOR_MAP_BYTES];
    flic_cursor_palette_rgb(&anim.cursor, palette);
    const uint8_t* pixels = canvas.pixels;
    uint8_t* out = anim.rgba.data();
    const size_t count = static_cast<size_t>(info().width) * info().height;
    for (size_t i = 0; i < count; ++i, out += RGBA_BYTES) {
        std::memcpy(out, palette + 3 * pixels[i], 3);
        out[3] = 0xFF;
    }
    return anim.rgba.data();
}

// Benchmarks. Leave the picture where the last pass ended.
// `passes` times over every record after the first, as the play loop reads
// them through the reader and the file layer.
EMSCRIPTEN_KEEPALIVE int32_t web_anim_decode_passes(int32_t passes) {
    if (!anim.open) return ERR_NO_FILE;
    for (int32_t p = 0; p < passes; ++p) {
        for (int32_t r = 0; r < info().frames; ++r) {
            const ErrCode result = flic_cursor_next(&anim.cursor);
            if (result < 0) return result;
        }
    }
    return ERR_OK;
}

// `passes` times over every frame record after the first, decoded straight
// from the file's bytes in memory: the decoders alone.
EMSCRIPTEN_KEEPALIVE int32_t web_anim_decode_records(int32_t passes) {
    if (!anim.open) return ERR_NO_FILE;
    for (int32_t p = 0; p < passes; ++p) {
        for (size_t r = 1; r < anim.records.size(); ++r) {
            const FrameRecord& record = anim.records[r];
            flic_decode_frame(flic_cursor_canvas(&anim.cursor), info().variant, record.chunks,
                              anim.bytes.data() + record.data_offset,
                              static_cast<int32_t>(record.data_bytes));
        }
    }
    return ERR_OK;
}

// Frame records in the file, frame 1 and the ring frame included.
EMSCRIPTEN_KEEPALIVE int32_t web_anim_record_count() {
    return static_cast<int32_t>(anim.records.size());
}

// Takes a copy of a voice file. 1 when its header passes the check, else 0.
EMSCRIPTEN_KEEPALIVE int32_t web_voc_load(const uint8_t* bytes, int32_t size) {
    voice_stop();
    voice.bytes.assign(bytes, bytes + size);
    voice.memory = VocMemory{voice.bytes.data(), static_cast<int64_t>(voice.bytes.size())};
    voice.info = VocInfo{};
    if (!voc_read_info(voice.bytes.data(), static_cast<int64_t>(voice.bytes.size()), voice.info)) {
        voice.bytes.clear();
        return 0;
    }
    return 1;
}

// The voice from its first block, resampled to `out_rate_hz` as the native
// voice plays it. Endless repeats stay endless.
EMSCRIPTEN_KEEPALIVE void web_voc_play(uint32_t out_rate_hz) {
    voice_stop();
    if (voice.bytes.empty()) return;
    voice.playing = voc_render_begin_memory(voice.renderer, voice.memory, voice.window, sizeof voice.window,
                                            VocRenderOptions{out_rate_hz, VOC_CARD_NONE, false, true, true});
}

// The next stereo frames of the voice into web_voc_out, with the native
// driver's edges: the rise from the middle before the first frame and the
// fall to the middle after the last. A whole buffer of VOICE_OUT_FRAMES
// until the voice ends, fewer at its end, then 0.
EMSCRIPTEN_KEEPALIVE int32_t web_voc_resampled() {
    if (!voice.playing) return 0;
    const VocRenderStep step = voc_render_next(voice.renderer, voice.out, VOICE_OUT_FRAMES, nullptr, 0);
    if (step.state != VOC_RENDER_PLAYING) voice_stop();
    return step.frames;
}

EMSCRIPTEN_KEEPALIVE const int16_t* web_voc_out() {
    return voice.out;
}

// Blocks of one type in the voice file.
EMSCRIPTEN_KEEPALIVE int32_t web_voc_block_count(int32_t type) {
    int32_t count = 0;
    for (const VocBlockInfo& b : voice.info.blocks) count += b.block.type == type ? 1 : 0;
    return count;
}

// Seconds the voice sounds, with an endless repeat counted once.
EMSCRIPTEN_KEEPALIVE double web_voc_seconds() {
    return voc_info_played_seconds(voice.info);
}

EMSCRIPTEN_KEEPALIVE int32_t web_voc_endless() {
    for (const VocBlockInfo& b : voice.info.blocks) {
        if (b.block.type == VOC_BLOCK_REPEAT && b.block.usable && b.block.repeat_count == VOC_REPEAT_ENDLESS)
            return 1;
    }
    return 0;
}

}  // extern "C"
