// The page's window onto the library: one animation and one voice at a time,
// held here, so that the script passes only numbers and byte buffers across.
// This is the one file to change when the library's interface changes.
#include "web/wasm_api.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef __EMSCRIPTEN__
#include <unistd.h>
#endif

#include "anim/errors.h"
#include "anim/fli_format.h"
#include "anim/fli_walk.h"
#include "anim/play.h"
#include "anim/reader.h"
#include "anim/screen.h"
#include "pcsvc/block_ops.h"
#include "pcsvc/file_services.h"
#include "voc/voc_info.h"
#include "voc/voc_stream.h"

namespace {

// The reader opens files by name, so the animation is written to a file
// and opened from it; the name is removed at once, the open file stays.
// In the browser the file system is in memory.
std::string anim_path() {
#ifdef __EMSCRIPTEN__
    return "/animation.fli";
#else
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/trelk-web-" +
           std::to_string(getpid()) + ".fli";
#endif
}

constexpr int32_t RGBA_BYTES = 4;
// The PC's timer counts 1,193,182 Hz; a clock unit is 256 of its counts.
constexpr double CLOCK_UNITS_PER_SECOND = 1193182.0 / 256.0;
constexpr int32_t CHUNK_TYPES = 256;
constexpr int32_t CHUNK_TOTAL = -1;

struct WebAnim {
    FileHandle handle;
    FliHeader header;
    Screen* screen;
    int32_t ring_position;
    // Records shown since the start, frame 1 included, across passes.
    uint32_t shown;
    uint16_t index_in_pass;
    int32_t chunk_counts[CHUNK_TYPES];
    int32_t chunk_total;
    std::vector<uint8_t> rgba;
};

WebAnim anim;

// The chunk mix of the facts panel: every chunk of every whole frame record
// after the header, walked as the reader walks them. A record that cannot be
// read ends the count.
void count_chunks(const uint8_t* bytes, int32_t size) {
    anim.chunk_total = 0;
    for (int32_t& count : anim.chunk_counts) count = 0;
    int64_t record = FLI_HEADER_BYTES;
    while (size - record >= FRAME_HEADER_BYTES) {
        FrameHeader header;
        std::memcpy(&header, bytes + record, sizeof header);
        const FliRecordCheck check = fli_check_record(&header, FLI_FRAME_DATA_MAX);
        if (check != FLI_RECORD_FRAME && check != FLI_RECORD_PREFIX) return;
        const uint32_t data_bytes = fli_record_data_bytes(&header);
        if (int64_t{data_bytes} > size - record - FRAME_HEADER_BYTES) return;
        if (check == FLI_RECORD_FRAME) {
            FliChunkWalk walk = fli_chunk_walk(header.chunks, bytes + record + FRAME_HEADER_BYTES,
                                               static_cast<int32_t>(data_bytes), FLI_CHUNK_SIZE_MASK);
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
    if (anim.handle != 0) file_close(anim.handle);
    screen_free(anim.screen);
    anim.handle = 0;
    anim.screen = nullptr;
}

// The next record in play order: frame 1 once, then passes of `frames`
// records from just after it, the ring frame last.
ErrCode show_next() {
    if (anim.shown == 0) {
        file_seek(anim.handle, FLI_HEADER_BYTES, SEEK_FROM_START);
        const ErrCode result = anim_read_frame(anim.handle, anim.screen, 0);
        if (result < 0) return result;
        anim.ring_position = file_tell(anim.handle);
        anim.index_in_pass = 0;
        anim.shown = 1;
        return ERR_OK;
    }
    // A file of no frames has passes of no records: the picture stays.
    if (anim.header.frames == 0) return ERR_OK;
    if (anim.index_in_pass == 0) file_seek(anim.handle, anim.ring_position, SEEK_FROM_START);
    const ErrCode result = anim_read_frame(anim.handle, anim.screen, 0);
    if (result < 0) return result;
    anim.index_in_pass = static_cast<uint16_t>((anim.index_in_pass + 1) % anim.header.frames);
    ++anim.shown;
    return ERR_OK;
}

// The screen as the mode 13h display starts: black pixels, the default VGA
// palette.
void reset_screen() {
    screen_clear(anim.screen);
    copy_bytes(display_color_map, anim.screen->color_map, FLI_COLOR_MAP_BYTES);
    anim.shown = 0;
}

bool shown_as_mode_13h() {
    return anim.screen != nullptr && anim.screen->width == FLI_WIDTH && anim.screen->height == FLI_HEIGHT;
}

struct WebVoice {
    std::vector<uint8_t> bytes;
    VocMemory memory;
    VocInfo info;
    VocStream stream;
    uint8_t window[1 << 16];
    int16_t samples[1 << 14];
    VocPiece piece;
};

WebVoice voice;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* web_error_text(int32_t code) {
    return anim_error_text(static_cast<ErrCode>(code));
}

// Takes a copy of the file and shows its first frame. An ErrCode: the file
// stays unusable after a negative one.
EMSCRIPTEN_KEEPALIVE int32_t web_anim_load(const uint8_t* bytes, int32_t size) {
    close_anim();
    const std::string path = anim_path();
    const FileHandle file = file_create(path.c_str());
    if (file == 0) return ERR_NO_MEMORY;
    const bool written = file_write(file, bytes, size) == size;
    file_close(file);
    const int16_t opened = written ? anim_open(path.c_str(), &anim.header) : int16_t{ERR_NO_MEMORY};
    file_delete(path.c_str());
    if (opened < 0) return opened;
    anim.handle = static_cast<FileHandle>(opened);
    anim.screen = screen_alloc_full();
    if (anim.screen == nullptr) {
        close_anim();
        return ERR_NO_MEMORY;
    }
    anim.rgba.assign(static_cast<size_t>(anim.screen->pixel_count) * RGBA_BYTES, 0);
    count_chunks(bytes, size);
    reset_screen();
    const ErrCode first = show_next();
    if (first < 0) close_anim();
    return first;
}

EMSCRIPTEN_KEEPALIVE int32_t web_anim_width() {
    return anim.screen != nullptr ? anim.screen->width : 0;
}
EMSCRIPTEN_KEEPALIVE int32_t web_anim_height() {
    return anim.screen != nullptr ? anim.screen->height : 0;
}
EMSCRIPTEN_KEEPALIVE int32_t web_anim_frames() {
    return anim.header.frames;
}
EMSCRIPTEN_KEEPALIVE int32_t web_anim_speed() {
    return anim.header.speed;
}

// Seconds from one frame to the next as the players space them: the speed
// times 65 clock units held in 16 bits, signed, one clock unit being 1/256
// of a BIOS tick of 65,536 / 1,193,182 s.
EMSCRIPTEN_KEEPALIVE double web_anim_interval_seconds() {
    const auto interval_units = static_cast<int16_t>(anim.header.speed * CLOCK_UNITS_PER_SPEED);
    return interval_units / CLOCK_UNITS_PER_SECOND;
}

// 1 when the speed counts milliseconds, 0 when it counts FLI speed units.
EMSCRIPTEN_KEEPALIVE int32_t web_anim_speed_in_ms() {
    return 0;
}

// The shown shape of one pixel, width to height: mode 13h stretches 320 x 200
// to 4:3; other sizes have square pixels.
EMSCRIPTEN_KEEPALIVE int32_t web_anim_aspect_x() {
    return shown_as_mode_13h() ? 5 : 1;
}
EMSCRIPTEN_KEEPALIVE int32_t web_anim_aspect_y() {
    return shown_as_mode_13h() ? 6 : 1;
}

// Chunks of one type in the file, or of every type for -1.
EMSCRIPTEN_KEEPALIVE int32_t web_anim_chunk_count(int32_t type) {
    if (type == CHUNK_TOTAL) return anim.chunk_total;
    return type >= 0 && type < CHUNK_TYPES ? anim.chunk_counts[type] : 0;
}

EMSCRIPTEN_KEEPALIVE int32_t web_anim_next() {
    if (anim.handle == 0) return ERR_NO_FILE;
    return show_next();
}

// The picture after `sequence` records in play order (at least 1), decoded
// again from the start.
EMSCRIPTEN_KEEPALIVE int32_t web_anim_seek(uint32_t sequence) {
    if (anim.handle == 0) return ERR_NO_FILE;
    reset_screen();
    for (uint32_t n = 0; n < (sequence > 0 ? sequence : 1); ++n) {
        const ErrCode result = show_next();
        if (result < 0) return result;
    }
    return ERR_OK;
}

EMSCRIPTEN_KEEPALIVE uint32_t web_anim_shown() {
    return anim.shown;
}

// The current picture as RGBA bytes, each 6-bit level v shown as the 8-bit
// (v << 2) | (v >> 4) the DAC puts out.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_anim_picture() {
    if (anim.screen == nullptr) return nullptr;
    const uint8_t* map = anim.screen->color_map;
    uint8_t* out = anim.rgba.data();
    for (int32_t i = 0; i < anim.screen->pixel_count; ++i, out += RGBA_BYTES) {
        const uint8_t* level = map + 3 * anim.screen->pixels[i];
        for (int c = 0; c < 3; ++c)
            out[c] = static_cast<uint8_t>(((level[c] & 0x3F) << 2) | ((level[c] & 0x3F) >> 4));
        out[3] = 0xFF;
    }
    return anim.rgba.data();
}

// Benchmark: `passes` times over every record after the first, as the play
// loop reads them. Leaves the picture where the last pass ended.
EMSCRIPTEN_KEEPALIVE int32_t web_anim_decode_passes(int32_t passes) {
    if (anim.handle == 0) return ERR_NO_FILE;
    for (int32_t p = 0; p < passes; ++p) {
        for (uint32_t r = 0; r < anim.header.frames; ++r) {
            const ErrCode result = show_next();
            if (result < 0) return result;
        }
    }
    return ERR_OK;
}

// Takes a copy of a voice file. 1 when its header passes the check, else 0.
EMSCRIPTEN_KEEPALIVE int32_t web_voc_load(const uint8_t* bytes, int32_t size) {
    voice.bytes.assign(bytes, bytes + size);
    voice.memory = VocMemory{voice.bytes.data(), static_cast<int64_t>(voice.bytes.size())};
    voice.info = VocInfo{};
    if (!voc_read_info(voice.bytes.data(), static_cast<int64_t>(voice.bytes.size()), voice.info)) {
        voice.bytes.clear();
        return 0;
    }
    return 1;
}

// Back to the voice's first block. Endless repeats stay endless.
EMSCRIPTEN_KEEPALIVE void web_voc_restart() {
    voc_stream_begin(voice.stream, voc_memory_source(voice.memory), voice.window, sizeof voice.window,
                     voice.info.header.data_offset, false);
}

// The next piece of the voice, a VocPieceKind; sound samples (interleaved
// 16-bit, whole frames) stand in web_voc_samples.
EMSCRIPTEN_KEEPALIVE int32_t web_voc_next() {
    if (voice.bytes.empty()) return VOC_PIECE_END;
    return voc_stream_next(voice.stream, voice.samples, sizeof voice.samples / sizeof voice.samples[0],
                           voice.piece);
}

EMSCRIPTEN_KEEPALIVE const int16_t* web_voc_samples() {
    return voice.samples;
}
EMSCRIPTEN_KEEPALIVE int32_t web_voc_piece_frames() {
    return voice.piece.frames;
}
EMSCRIPTEN_KEEPALIVE int32_t web_voc_piece_channels() {
    return voice.piece.channels;
}
EMSCRIPTEN_KEEPALIVE double web_voc_piece_rate_hz() {
    return voc_rate_hz(voice.piece.rate);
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
