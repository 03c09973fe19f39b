// SPDX-License-Identifier: MIT
#include "anim/decoder.h"

#include <algorithm>
#include <cstring>

#include "anim/detail/chunk_decoders.h"
#include "anim/fli_walk.h"
#include "pcsvc/block_ops.h"
#include "pcsvc/pc_video.h"

// A chunk whose header does not fit in the frame's data, or whose size is
// below its own 6 header bytes, ends the frame; what the chunk decoders do
// with damage inside a chunk is told beside them.

namespace {

void clear_image(uint8_t* pixels, int32_t n) {
    clear_words(pixels, static_cast<uint16_t>(n / 2));
    if (n % 2 != 0) clear_bytes(pixels + n - 1, 1);
}

// Whole pictures of any size: the word operations take at most 65,535 words
// a call.
constexpr int32_t WHOLE_PIECE_BYTES = 0xFFFE;

void copy_image(const uint8_t* source, uint8_t* pixels, int32_t n) {
    for (int32_t done = 0; done < n; done += WHOLE_PIECE_BYTES) {
        const int32_t piece = std::min(n - done, WHOLE_PIECE_BYTES);
        copy_words(source + done, pixels + done, static_cast<uint16_t>(piece / 2));
        if (piece % 2 != 0) copy_bytes(source + done + piece - 1, pixels + done + piece - 1, 1);
    }
}

void clear_picture(uint8_t* pixels, int32_t n) {
    for (int32_t done = 0; done < n; done += WHOLE_PIECE_BYTES)
        clear_image(pixels + done, std::min(n - done, WHOLE_PIECE_BYTES));
}

// What a frame's chunks mean, by kind of file.
struct ChunkRules {
    uint32_t size_mask;
    bool upload_colors;
    bool all_types;        // COLOR_256 and DELTA_FLC as well as the five FLI types
    bool bound_by_chunk;   // payloads end at their chunk's size, not at the frame's end
    bool whole_copy_only;  // an FLI_COPY shorter than the picture is passed over
    ColorLevels color64;   // FLI_COLOR levels into the map
    ColorLevels color256;  // COLOR_256 levels into the map
    BrunLineEnd brun_line_end;
};

// Applies a frame's chunks in file order. Unknown types are passed over by
// their size; a chunk whose header does not fit in the frame's data, or
// whose size is below its own 6 header bytes, ends the frame.
void apply_chunks(const ChunkRules& rules, const ChunkTarget& target, int32_t whole_bytes, uint8_t* color_map,
                  uint16_t chunk_count, const uint8_t* data, int32_t data_bytes) {
    FliChunkWalk walk = fli_chunk_walk(chunk_count, data, data_bytes, rules.size_mask);
    FliChunk chunk;
    while (fli_next_chunk(&walk, &chunk) == FLI_CHUNK_NEXT) {
        // The decoders read as far as their packets go, which in a damaged
        // chunk may be past the chunk's own size: harmless while it stays
        // inside the frame's data, so that is their bound for classic files.
        int32_t payload_bytes = chunk.payload_bytes;
        if (rules.bound_by_chunk) {
            payload_bytes = static_cast<int32_t>(
                std::min<int64_t>(payload_bytes, int64_t{chunk.size} - CHUNK_HEADER_BYTES));
        }
        switch (chunk.type) {
            case FLI_COLOR:
                if (rules.upload_colors) colors_to_dac(chunk.payload, payload_bytes);
                colors_to_map(chunk.payload, payload_bytes, color_map, rules.color64);
                break;
            case FLC_COLOR_256:
                if (rules.all_types) colors_to_map(chunk.payload, payload_bytes, color_map, rules.color256);
                break;
            case FLI_LC:
                unpack_delta(chunk.payload, payload_bytes, target);
                break;
            case FLC_DELTA:
                if (rules.all_types) unpack_delta_flc(chunk.payload, payload_bytes, target);
                break;
            case FLI_BLACK:
                clear_picture(target.pixels, whole_bytes);
                break;
            case FLI_BRUN:
                unpack_brun(chunk.payload, payload_bytes, target, rules.brun_line_end);
                break;
            case FLI_COPY:
                if (rules.whole_copy_only && payload_bytes < whole_bytes) break;
                copy_image(chunk.payload, target.pixels, std::min(whole_bytes, payload_bytes));
                break;
            default:
                break;  // unknown chunk types, and thumbnails, are passed over
        }
    }
}

// FLI_COPY of a deep-colour picture: lines of its width, each stored in the
// room of an even number of pixels. What the payload does not reach is set
// to 0 when `zero_past_end`, else left as it was.
void copy_deep_lines(const uint8_t* payload, int32_t payload_bytes, const ChunkTarget& target,
                     bool zero_past_end) {
    const int32_t line_bytes = target.width * target.bytes_per_pixel;
    const int32_t stored_line_bytes = (target.width + target.width % 2) * target.bytes_per_pixel;
    for (int32_t line = 0; line < target.lines; ++line) {
        const int64_t from = int64_t{line} * stored_line_bytes;
        const auto have = static_cast<int32_t>(std::clamp<int64_t>(payload_bytes - from, 0, line_bytes));
        uint8_t* out = target.pixels + static_cast<ptrdiff_t>(line) * line_bytes;
        if (have > 0) std::memcpy(out, payload + from, static_cast<size_t>(have));
        if (zero_past_end) std::memset(out + have, 0, static_cast<size_t>(line_bytes - have));
    }
}

// The chunks of a deep-colour FLC frame in file order, walked as in
// apply_chunks. Colour chunks have nothing to change here, and the
// byte-oriented line delta is not used by these files: both are passed over.
void apply_deep_chunks(const ChunkTarget& target, uint16_t chunk_count, const uint8_t* data,
                       int32_t data_bytes) {
    // BYTE_RUN keeps its byte packets in these files: a line is its pixels'
    // bytes, filled by count whatever the pixel size.
    ChunkTarget as_bytes = target;
    as_bytes.width = target.width * target.bytes_per_pixel;
    as_bytes.bytes_per_pixel = 1;
    const bool words = target.bytes_per_pixel == 2;
    const int64_t copy_room =
        int64_t{target.width + target.width % 2} * target.bytes_per_pixel * target.lines;
    FliChunkWalk walk = fli_chunk_walk(chunk_count, data, data_bytes, UINT32_MAX);
    FliChunk chunk;
    while (fli_next_chunk(&walk, &chunk) == FLI_CHUNK_NEXT) {
        const int64_t stated_bytes = int64_t{chunk.size} - CHUNK_HEADER_BYTES;
        const auto payload_bytes = static_cast<int32_t>(std::min<int64_t>(chunk.payload_bytes, stated_bytes));
        switch (chunk.type) {
            case FLC_DELTA:
            case FLC_DTA_LC:
                unpack_delta_flc(chunk.payload, payload_bytes, target);
                break;
            case FLI_BRUN:
                unpack_brun(chunk.payload, payload_bytes, as_bytes, BRUN_BY_WIDTH);
                break;
            case FLC_DTA_BRUN:
                unpack_brun(chunk.payload, payload_bytes, target, BRUN_BY_WIDTH);
                break;
            case FLI_BLACK:
                clear_picture(target.pixels, target.pixel_bytes);
                break;
            case FLI_COPY:
            case FLC_DTA_COPY:
                // A copy larger than its picture's room is passed over; so is a
                // short one of 15-bit words (counted to the even byte), while a
                // short 24-bit one gives what it holds.
                if (stated_bytes > copy_room) break;
                if (words && payload_bytes + payload_bytes % 2 < target.pixel_bytes) break;
                copy_deep_lines(chunk.payload, payload_bytes, target, words);
                break;
            default:
                break;
        }
    }
}

}  // namespace

void anim_decode_frame(Screen* screen, const FrameHeader* header, const uint8_t* data, int32_t data_bytes,
                       int16_t upload_colors) {
    if (upload_colors != 0) wait_retrace_start();
    // Lines are 320 bytes apart whatever the Screen's width says; FLI_COPY and
    // FLI_BLACK cover the 64,000-byte image, but never more than the Screen's
    // own pixel area.
    const ChunkRules rules = {.size_mask = FLI_CHUNK_SIZE_MASK,
                              .upload_colors = upload_colors != 0,
                              .all_types = false,
                              .bound_by_chunk = false,
                              .whole_copy_only = false,
                              .color64 = COLOR_LEVELS_AS_STORED,
                              .color256 = COLOR_LEVELS_AS_STORED,
                              .brun_line_end = BRUN_BY_PACKET_COUNT};
    const ChunkTarget target{screen->pixels, screen->pixel_count, FLI_WIDTH, FLI_WIDTH, screen->height};
    apply_chunks(rules, target, std::clamp(screen->pixel_count, 0, FLI_PIXEL_BYTES), screen->color_map,
                 header->chunks, data, data_bytes);
}

void flic_decode_frame(const FlicCanvas* canvas, FlicVariant variant, uint16_t chunk_count,
                       const uint8_t* data, int32_t data_bytes) {
    // Pictures of any size in lines of their own width; 6-bit maps for FLI
    // files and 8-bit maps for FLC files, each chunk's levels brought to them.
    const bool flc = variant == FLIC_VARIANT_FLC;
    const ChunkRules rules = {.size_mask = flc ? UINT32_MAX : FLI_CHUNK_SIZE_MASK,
                              .upload_colors = false,
                              .all_types = true,
                              .bound_by_chunk = true,
                              .whole_copy_only = true,
                              .color64 = flc ? COLOR_LEVELS_WIDEN : COLOR_LEVELS_AS_STORED,
                              .color256 = flc ? COLOR_LEVELS_AS_STORED : COLOR_LEVELS_NARROW,
                              .brun_line_end = flc ? BRUN_BY_WIDTH : BRUN_BY_PACKET_COUNT};
    const int32_t bytes_per_pixel = flic_bytes_per_pixel(canvas->format);
    const int32_t line_bytes = canvas->width * bytes_per_pixel;
    const int32_t picture_bytes = line_bytes * canvas->height;
    const ChunkTarget target{canvas->pixels, picture_bytes,  line_bytes,
                             canvas->width,  canvas->height, bytes_per_pixel};
    if (canvas->format != FLIC_PIXELS_INDEXED) {
        apply_deep_chunks(target, chunk_count, data, data_bytes);
        return;
    }
    apply_chunks(rules, target, picture_bytes, canvas->color_map, chunk_count, data, data_bytes);
}
