// SPDX-License-Identifier: MIT
#include "animwrite/flc_create.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "anim/flic_reader.h"
#include "animwrite/pack.h"
#include "animwrite/pack_bytes.h"

namespace {

constexpr int32_t COLOR_CHUNK_BYTES_MAX = CHUNK_HEADER_BYTES + 4 + FLI_COLOR_MAP_BYTES;
// Room for the pad byte of the pixel chunk.
constexpr int32_t PAD_BYTES = 2;
constexpr uint16_t SQUARE_ASPECT = 1;
// A byte delta below this part of the picture is taken without trying the
// word delta, whose search costs far more; above this other part the word
// delta is not tried either, as the picture changed too much for it to win.
constexpr int64_t LC_GOOD_ENOUGH_PART = 8;
constexpr int64_t WORD_DELTA_TRY_PART = 4;
// A delta beyond this part of the picture is set against byte runs of the
// whole picture. Below it the runs are seldom much smaller, and trying them
// costs more than the delta's own search.
constexpr int64_t BRUN_TRY_PART = 2;

// Every this many lines one is packed both ways first, to guess whether a
// delta that will be large would lose to byte runs of the whole picture;
// then only the likely winner is packed in full.
constexpr int32_t GUESS_LINE_STEP = 16;
constexpr int64_t RUNS_GUESS_PART = 4;
constexpr int64_t RUNS_MARGIN_PART = 4;

// Below this part of the sampled pixels changed, the delta is taken to be
// small without packing the sample.
constexpr int64_t CHANGED_GUESS_PART = 8;

// Pixels that differ between two lines, eight at a time.
int64_t changed_pixels(const uint8_t* previous, const uint8_t* line, int32_t width) {
    constexpr uint64_t LOW_BITS = 0x0101010101010101u;
    int64_t count = 0;
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        uint64_t a;
        uint64_t b;
        std::memcpy(&a, previous + x, 8);
        std::memcpy(&b, line + x, 8);
        // Each byte's bits folded into its lowest: set where the byte differs.
        uint64_t d = a ^ b;
        d |= d >> 4;
        d |= d >> 2;
        d |= d >> 1;
        count += std::popcount(d & LOW_BITS);
    }
    for (; x < width; ++x) count += previous[x] != line[x];
    return count;
}

// Whether the sampled lines pack as byte runs within 1 / RUNS_MARGIN_PART of
// their byte delta or smaller, when that delta passes 1 / RUNS_GUESS_PART of
// their pixels.
// `scratch` has room for six lines of the picture.
bool runs_likely_smaller(const uint8_t* previous, const uint8_t* pixels, int32_t width, int32_t height,
                         uint8_t* scratch) {
    constexpr int64_t BAND_HEAD_BYTES = 4;
    int64_t changed = 0;
    int64_t sampled_bytes = 0;
    // A rough count is enough to pass over pictures that changed little,
    // which most are: a quarter of the sampled lines.
    for (int32_t y = GUESS_LINE_STEP / 2; y < height; y += 4 * GUESS_LINE_STEP) {
        const int64_t at = int64_t{width} * y;
        changed += changed_pixels(previous + at, pixels + at, width);
        sampled_bytes += width;
    }
    if (changed < sampled_bytes / CHANGED_GUESS_PART) return false;
    sampled_bytes = 0;
    // Room for any line's delta: the packer stops short of its limit by
    // up to a line's worst case.
    const int64_t sample_limit = 4 * int64_t{width} + 16;
    int64_t delta_bytes = 0;
    for (int32_t y = GUESS_LINE_STEP / 2; y < height; y += GUESS_LINE_STEP) {
        const int64_t at = int64_t{width} * y;
        const uint8_t* end = pack_flc_lc(previous + at, pixels + at, scratch, width, 1, sample_limit);
        sampled_bytes += width;
        delta_bytes += end == nullptr   ? 2 * int64_t{width}
                       : end == scratch ? 1
                                        : end - scratch - BAND_HEAD_BYTES;
    }
    if (delta_bytes <= sampled_bytes / RUNS_GUESS_PART) return false;
    // Byte runs within a margin of the delta are taken: the delta's full
    // packing would cost more time than its few bytes are worth.
    const int64_t runs_bytes_max = delta_bytes + delta_bytes / RUNS_MARGIN_PART;
    int64_t runs_bytes = 0;
    for (int32_t y = GUESS_LINE_STEP / 2; y < height && runs_bytes < runs_bytes_max; y += GUESS_LINE_STEP) {
        const uint8_t* end = pack_brun_lines(pixels + int64_t{width} * y, scratch, width, 1,
                                             {FLC_SIDE_MAX, INT64_MAX, BRUN_QUICK});
        runs_bytes += end == nullptr ? 2 * int64_t{width} : end - scratch;
    }
    return runs_bytes < runs_bytes_max;
}

// Writes the chunk header and gives the chunk's end, padded to an even length.
uint8_t* close_chunk(uint8_t* chunk, uint8_t* end, uint16_t type) {
    end = pad_to_even(end);
    le_store_u32(chunk, byte_distance(chunk, end));
    le_store_u16(chunk + 4, type);
    return end;
}

uint8_t* pack_pixels(uint8_t* chunk, const uint8_t* previous, const uint8_t* pixels, int32_t width,
                     int32_t height) {
    const int64_t picture_bytes = int64_t{width} * height;
    uint8_t* payload = chunk + CHUNK_HEADER_BYTES;
    uint8_t* end = nullptr;
    uint16_t type = FLC_DELTA;
    // Byte runs of a picture whose delta is large are cut in one pass: on
    // such pictures the exact cut saves next to nothing and costs several
    // times as much. The first picture, packed once, gets the exact cut.
    if (previous != nullptr && runs_likely_smaller(previous, pixels, width, height, payload)) {
        end = pack_brun_lines(pixels, payload, width, height, {FLC_SIDE_MAX, picture_bytes - 1, BRUN_QUICK});
        if (end != nullptr) return close_chunk(chunk, end, FLI_BRUN);
    }
    if (previous != nullptr) {
        // The byte-oriented line delta first: it is quick, and on pictures
        // whose changes are scattered pixels it is the smaller. The word
        // delta's search is tried only where that gives a large chunk, but
        // not where the picture changed so much that byte runs of the whole
        // picture win anyway.
        end = pack_flc_lc(previous, pixels, payload, width, height, picture_bytes);
        if (end == payload) return chunk;  // no pixel changed: no chunk
        type = FLI_LC;
        const int64_t lc_bytes = end == nullptr ? picture_bytes : end - payload;
        if (lc_bytes > picture_bytes / LC_GOOD_ENOUGH_PART &&
            lc_bytes <= picture_bytes / WORD_DELTA_TRY_PART) {
            // Packed behind the byte delta, and moved into place when smaller.
            uint8_t* word_payload = payload + (end == nullptr ? 0 : lc_bytes + PAD_BYTES);
            uint8_t* word_end = pack_flc_delta(previous, pixels, word_payload, width, height, lc_bytes - 1);
            if (word_end == word_payload) return chunk;  // no pixel changed: no chunk
            if (word_end != nullptr) {
                const auto word_bytes = static_cast<size_t>(word_end - word_payload);
                std::memmove(payload, word_payload, word_bytes);
                end = payload + word_bytes;
                type = FLC_DELTA;
            }
        }
    }
    // A whole picture as byte runs where no delta was asked for, or where the
    // delta has to carry much of the picture anyway.
    const int64_t delta_bytes = end == nullptr ? picture_bytes : end - payload;
    if (previous == nullptr || delta_bytes > picture_bytes / BRUN_TRY_PART) {
        uint8_t* brun = pack_brun_lines(
            pixels, payload + (end == nullptr ? 0 : delta_bytes + PAD_BYTES), width, height,
            {FLC_SIDE_MAX, delta_bytes - 1, previous == nullptr ? BRUN_SMALLEST : BRUN_QUICK});
        if (brun != nullptr) {
            if (end != nullptr) {
                // Packed behind the delta so that the delta survives a failed
                // attempt; moved into place when smaller.
                const uint8_t* brun_start = payload + delta_bytes + PAD_BYTES;
                const auto brun_bytes = static_cast<size_t>(brun - brun_start);
                std::memmove(payload, brun_start, brun_bytes);
                brun = payload + brun_bytes;
            }
            end = brun;
            type = FLI_BRUN;
        }
    }
    // ffmpeg takes an FLI_COPY only as lines of a multiple of 4 bytes, and
    // other readers only at exactly the picture's size: pictures of other
    // widths go as byte runs anyway.
    if (end == nullptr && width % 4 != 0) {
        end = pack_brun_lines(pixels, payload, width, height, {FLC_SIDE_MAX, INT64_MAX, BRUN_SMALLEST});
        type = FLI_BRUN;
    }
    if (end == nullptr) {
        std::memcpy(payload, pixels, static_cast<size_t>(picture_bytes));
        end = payload + picture_bytes;
        type = FLI_COPY;
    }
    return close_chunk(chunk, end, type);
}

ErrCode write_bytes(FlcWriter* writer, const void* bytes, int64_t count) {
    if (file_write(writer->handle, bytes, static_cast<int32_t>(count)) != count) return ERR_WRITE;
    writer->file_bytes += count;
    return ERR_OK;
}

// The writer's memory and header for a picture of this size, with no file yet.
ErrCode prepare_writer(FlcWriter* writer, int32_t width, int32_t height, uint32_t speed_ms) {
    *writer = FlcWriter{};
    if (width <= 0 || height <= 0 || width > FLC_SIDE_MAX || height > FLC_SIDE_MAX) return FLIC_ERR_TOO_LARGE;
    const auto picture_bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    writer->width = width;
    writer->height = height;
    writer->buffer =
        static_cast<uint8_t*>(std::malloc(static_cast<size_t>(flc_frame_buffer_bytes(width, height))));
    writer->first_pixels = static_cast<uint8_t*>(std::malloc(picture_bytes));
    writer->last_pixels = static_cast<uint8_t*>(std::malloc(picture_bytes));
    if (writer->buffer == nullptr || writer->first_pixels == nullptr || writer->last_pixels == nullptr) {
        flc_release(writer);
        return ERR_NO_MEMORY;
    }
    FlcHeader& header = writer->header;
    header.size = FLI_HEADER_BYTES;
    header.magic = FLC_FILE_MAGIC;
    header.width = static_cast<uint16_t>(width);
    header.height = static_cast<uint16_t>(height);
    header.depth = FLI_DEPTH;
    header.speed_ms = speed_ms;
    header.aspect_dx = SQUARE_ASPECT;
    header.aspect_dy = SQUARE_ASPECT;
    return ERR_OK;
}

// Packs a frame into the writer's buffer; gives the record's length.
uint32_t pack_into_buffer(FlcWriter* writer, const uint8_t* previous_pixels, const uint8_t* previous_map,
                          const uint8_t* pixels, const uint8_t* map) {
    return flc_pack_frame(writer->buffer, previous_pixels, previous_map, pixels, map, writer->width,
                          writer->height);
}

}  // namespace

int64_t flc_frame_buffer_bytes(int32_t width, int32_t height) {
    // A tried payload may stand behind another of up to the picture's size
    // (a byte delta of a small picture may be a little more), and a packer
    // may pass its limit by up to one line before it gives up.
    const int64_t picture_bytes = int64_t{width} * height;
    return FRAME_HEADER_BYTES + COLOR_CHUNK_BYTES_MAX + CHUNK_HEADER_BYTES + 3 * picture_bytes +
           2 * PAD_BYTES + 8 * FLC_SIDE_MAX;
}

uint32_t flc_pack_frame(uint8_t* buffer, const uint8_t* previous_pixels, const uint8_t* previous_map,
                        const uint8_t* pixels, const uint8_t* map, int32_t width, int32_t height) {
    std::memset(buffer, 0, FRAME_HEADER_BYTES);
    uint16_t chunks = 0;
    uint8_t* chunk = buffer + FRAME_HEADER_BYTES;
    uint8_t* payload = chunk + CHUNK_HEADER_BYTES;
    uint8_t* end = previous_map == nullptr ? pack_colors_full(payload, map)
                                           : pack_colors_delta(previous_map, map, payload, FLI_COLOR_ENTRIES);
    // Two bytes of payload are an empty packet count: the map did not change.
    if (end != payload + 2) {
        chunk = close_chunk(chunk, end, FLC_COLOR_256);
        ++chunks;
    }
    end = pack_pixels(chunk, previous_pixels, pixels, width, height);
    if (end != chunk) ++chunks;
    const uint32_t size = byte_distance(buffer, end);
    le_store_u32(buffer, size);
    le_store_u16(buffer + 4, FLI_FRAME_MAGIC);
    le_store_u16(buffer + 6, chunks);
    return size;
}

ErrCode flc_create(const char* name, int32_t width, int32_t height, uint32_t speed_ms, FlcWriter* writer) {
    // Nothing is made at `name` for a picture that cannot be written.
    const ErrCode prepared = prepare_writer(writer, width, height, speed_ms);
    if (prepared != ERR_OK) return prepared;
    writer->handle = file_create(name);
    if (writer->handle == 0) {
        flc_release(writer);
        return ERR_CREATE;
    }
    return write_bytes(writer, &writer->header, FLI_HEADER_BYTES);
}

ErrCode flc_begin(FileHandle handle, int32_t width, int32_t height, uint32_t speed_ms, FlcWriter* writer) {
    const ErrCode prepared = prepare_writer(writer, width, height, speed_ms);
    writer->handle = handle;
    if (prepared != ERR_OK) {
        flc_release(writer);
        return prepared;
    }
    return write_bytes(writer, &writer->header, FLI_HEADER_BYTES);
}

ErrCode flc_write_record(FlcWriter* writer, const uint8_t* record, uint32_t length) {
    const ErrCode result = write_bytes(writer, record, length);
    if (result != ERR_OK) return result;
    if (writer->header.frames == 0) writer->header.frame2_offset = static_cast<uint32_t>(writer->file_bytes);
    ++writer->header.frames;
    return ERR_OK;
}

ErrCode flc_write_next(FlcWriter* writer, const uint8_t* pixels, const uint8_t* map) {
    const bool first = writer->header.frames == 0;
    const uint32_t length =
        first ? pack_into_buffer(writer, nullptr, nullptr, pixels, map)
              : pack_into_buffer(writer, writer->last_pixels, writer->last_map, pixels, map);
    const ErrCode result = flc_write_record(writer, writer->buffer, length);
    if (result != ERR_OK) return result;
    const auto picture_bytes = static_cast<size_t>(writer->width) * static_cast<size_t>(writer->height);
    if (first) {
        std::memcpy(writer->first_pixels, pixels, picture_bytes);
        std::memcpy(writer->first_map, map, FLI_COLOR_MAP_BYTES);
    }
    std::memcpy(writer->last_pixels, pixels, picture_bytes);
    std::memcpy(writer->last_map, map, FLI_COLOR_MAP_BYTES);
    return ERR_OK;
}

ErrCode flc_finish_with_ring(FlcWriter* writer, const uint8_t* ring_record, uint32_t length) {
    if (writer->header.frames == 0) return ERR_WRITE;
    ErrCode result = write_bytes(writer, ring_record, length);
    FlcHeader& header = writer->header;
    header.size = static_cast<uint32_t>(writer->file_bytes);
    header.flags = FLI_FLAGS_FINISHED;
    header.frame1_offset = FLI_HEADER_BYTES;
    if (result == ERR_OK && file_seek(writer->handle, 0, SEEK_FROM_START) != 0) result = ERR_SEEK;
    if (result == ERR_OK && file_write(writer->handle, &header, FLI_HEADER_BYTES) != FLI_HEADER_BYTES) {
        result = ERR_WRITE;
    }
    file_close(writer->handle);
    writer->handle = 0;
    return result;
}

ErrCode flc_finish(FlcWriter* writer) {
    if (writer->header.frames == 0) return ERR_WRITE;
    const uint32_t length = pack_into_buffer(writer, writer->last_pixels, writer->last_map,
                                             writer->first_pixels, writer->first_map);
    return flc_finish_with_ring(writer, writer->buffer, length);
}

void flc_release(FlcWriter* writer) {
    if (writer->handle != 0) file_close(writer->handle);
    std::free(writer->buffer);
    std::free(writer->first_pixels);
    std::free(writer->last_pixels);
    *writer = FlcWriter{};
}
