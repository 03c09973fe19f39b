// SPDX-License-Identifier: MIT
// One frame record: header, optional colour chunk, optional pixel chunk.
#include "anim/fli_format.h"
#include "animwrite/pack.h"
#include "animwrite/pack_bytes.h"
#include "pcsvc/block_ops.h"

namespace {

// A chunk this long carries nothing but an empty packet count.
constexpr uint32_t EMPTY_CHUNK_BYTES = CHUNK_HEADER_BYTES + 2;
constexpr uint32_t COPY_CHUNK_BYTES = CHUNK_HEADER_BYTES + FLI_PIXEL_BYTES;

// Writes the chunk header and tells whether the chunk carries anything.
bool close_chunk(uint8_t* chunk, const uint8_t* end, uint16_t type) {
    const uint32_t size = byte_distance(chunk, end);
    le_store_u32(chunk, size);
    le_store_u16(chunk + 4, type);
    return size != EMPTY_CHUNK_BYTES;
}

}  // namespace

uint32_t pack_frame(uint8_t* buffer, const uint8_t* previous_pixels, const uint8_t* previous_map,
                    const uint8_t* pixels, const uint8_t* map, uint16_t kind) {
    // Anything but a stand-alone first frame is stored as changes.
    const bool whole = kind == FLI_BRUN;
    clear_words(buffer, FRAME_HEADER_BYTES / 2);
    uint16_t chunks = 0;

    uint8_t* chunk = buffer + FRAME_HEADER_BYTES;
    uint8_t* end = whole ? pack_colors_full(chunk + CHUNK_HEADER_BYTES, map)
                         : pack_colors_delta(previous_map, map, chunk + CHUNK_HEADER_BYTES, 256);
    if (close_chunk(chunk, end, FLI_COLOR)) {
        ++chunks;
        chunk = end;
    }

    uint8_t* payload = chunk + CHUNK_HEADER_BYTES;
    end = whole ? pack_brun(pixels, pixels, payload, FLI_WIDTH, FLI_HEIGHT)
                : pack_lc(previous_pixels, pixels, payload, FLI_WIDTH, FLI_HEIGHT);
    uint16_t type = whole ? FLI_BRUN : FLI_LC;
    if (end == nullptr) {
        copy_words(pixels, payload, FLI_PIXEL_BYTES / 2);
        end = ptr_normalise(chunk + COPY_CHUNK_BYTES);
        type = FLI_COPY;
    }
    if (close_chunk(chunk, end, type)) {
        ++chunks;
        chunk = end;
    }

    const uint32_t size = byte_distance(buffer, chunk);
    le_store_u32(buffer, size);
    le_store_u16(buffer + 4, FLI_FRAME_MAGIC);
    le_store_u16(buffer + 6, chunks);
    return size;
}
