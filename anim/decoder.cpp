// SPDX-License-Identifier: MIT
#include "anim/decoder.h"

#include <algorithm>
#include <cstring>

#include "anim/detail/chunk_decoders.h"
#include "anim/fli_walk.h"
#include "pcsvc/block_ops.h"
#include "pcsvc/byte_order.h"
#include "pcsvc/dac_level.h"
#include "pcsvc/pc_video.h"

// Damaged data is handled in two ways, chosen so that every well-formed frame
// decodes exactly as the format describes it:
// - writes that would land past the end of the pixel area or the colour map
//   are clipped: the part inside is written, the rest dropped, and the walk
//   goes on, since later packets may come back inside (the next line starts
//   320 bytes after the current one, wherever the packets left off);
// - a payload that ends in the middle of a packet stops that chunk, after
//   using whatever bytes of the packet are there;
// - a chunk whose header does not fit in the frame's data, or whose size is
//   below its own 6 header bytes, ends the frame.

namespace {

// Forward-only view of a payload.
struct PayloadCursor {
    const uint8_t* next;
    int32_t left;

    bool has(int32_t n) const { return left >= n; }
    uint8_t byte() {
        --left;
        return *next++;
    }
    uint16_t u16() {
        uint16_t value = le_u16(next);
        next += 2;
        left -= 2;
        return value;
    }
    void skip(int32_t n) {
        next += n;
        left -= n;
    }
};

// Packets are short (at most 128 bytes), so runs and literals are moved in
// 8-byte words, the last word lined up with the end of the packet (it may
// overlap the one before, which writes the same bytes again); packets under 8
// bytes go byte by byte. For such lengths this beats the string instructions
// that a compiler puts in for memset and memcpy.
inline void fill_bytes(uint8_t* destination, uint8_t value, int32_t n) {
    if (n < 8) {
        for (int32_t i = 0; i < n; ++i) destination[i] = value;
        return;
    }
    const uint64_t word = value * 0x0101010101010101ull;
    for (int32_t i = 0; i < n - 8; i += 8) std::memcpy(destination + i, &word, 8);
    std::memcpy(destination + n - 8, &word, 8);
}

inline void copy_packet(uint8_t* destination, const uint8_t* source, int32_t n) {
    if (n < 8) {
        for (int32_t i = 0; i < n; ++i) destination[i] = source[i];
        return;
    }
    uint64_t word;
    for (int32_t i = 0; i < n - 8; i += 8) {
        std::memcpy(&word, source + i, 8);
        std::memcpy(destination + i, &word, 8);
    }
    std::memcpy(&word, source + n - 8, 8);
    std::memcpy(destination + n - 8, &word, 8);
}

// Run of `n` copies of `value` at byte `position` of the image; past the end
// of the image nothing is written.
inline void fill_clipped(uint8_t* pixels, int32_t pixel_bytes, int32_t position, uint8_t value, int32_t n) {
    if (position >= pixel_bytes) return;
    if (n > pixel_bytes - position) n = pixel_bytes - position;
    fill_bytes(pixels + position, value, n);
}

inline void copy_clipped(uint8_t* pixels, int32_t pixel_bytes, int32_t position, const uint8_t* source,
                         int32_t n) {
    if (position >= pixel_bytes) return;
    if (n > pixel_bytes - position) n = pixel_bytes - position;
    copy_packet(pixels + position, source, n);
}

// A literal of `n` payload bytes at `*position`. A payload that ends inside
// it gives what is there and false: the chunk ends.
inline bool put_literal(PayloadCursor& in, uint8_t* pixels, int32_t pixel_bytes, int32_t* position,
                        int32_t n) {
    if (!in.has(n)) {
        copy_clipped(pixels, pixel_bytes, *position, in.next, in.left);
        return false;
    }
    copy_clipped(pixels, pixel_bytes, *position, in.next, n);
    in.skip(n);
    *position += n;
    return true;
}

// `count` copies of the `value_bytes` bytes at `value` from byte `position`
// of the image; past the end of the image nothing is written.
inline void fill_pixels_clipped(uint8_t* pixels, int32_t pixel_bytes, int32_t position, const uint8_t* value,
                                int32_t value_bytes, int32_t count) {
    const auto end =
        static_cast<int32_t>(std::min<int64_t>(position + int64_t{value_bytes} * count, pixel_bytes));
    for (int32_t at = position, k = 0; at < end; ++at) {
        pixels[at] = value[k];
        if (++k == value_bytes) k = 0;
    }
}

// A run of `n` copies of the next payload pixel at `*position`.
template <int32_t PIXEL = 1>
inline bool put_run(PayloadCursor& in, uint8_t* pixels, int32_t pixel_bytes, int32_t* position, int32_t n) {
    if (!in.has(PIXEL)) return false;
    if constexpr (PIXEL == 1) {
        fill_clipped(pixels, pixel_bytes, *position, in.byte(), n);
    } else {
        fill_pixels_clipped(pixels, pixel_bytes, *position, in.next, PIXEL, n);
        in.skip(PIXEL);
    }
    *position += n * PIXEL;
    return true;
}

// Calls sink(first_entry, triples, count) for each packet of a colour
// payload, with the count cut to the entries that exist (0 to 255) and to
// the triples that the payload holds. A packet that is cut ends the walk:
// the running entry number only grows, so nothing after it could fit.
template <typename Sink>
void walk_color_packets(const uint8_t* payload, int32_t payload_bytes, Sink sink) {
    FliColorWalk walk = fli_color_walk(payload, payload_bytes);
    FliColorPacket packet;
    while (fli_next_color_packet(&walk, &packet)) {
        int32_t usable = packet.count;
        if (usable > FLI_COLOR_ENTRIES - packet.first_entry) usable = FLI_COLOR_ENTRIES - packet.first_entry;
        const auto triples_there = static_cast<int32_t>((payload_bytes - packet.offset) / 3);
        if (usable > triples_there) usable = triples_there;
        if (usable > 0) sink(packet.first_entry, payload + packet.offset, usable);
        if (usable < packet.count) return;
    }
}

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

// 6-bit levels to 8 bits; a level above 63 keeps the low 8 bits of its
// shifted value, as other players show it: its top two bits are lost.
uint8_t widen_level(uint8_t level) {
    return dac_level_8bit(level & 0x3F);
}
uint8_t narrow_level(uint8_t level) {
    return static_cast<uint8_t>(level >> 2);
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

void colors_to_dac(const uint8_t* payload, int32_t payload_bytes) {
    walk_color_packets(payload, payload_bytes,
                       [](int32_t first_entry, const uint8_t* triples, int32_t count) {
                           for (int32_t i = 0; i < count; ++i) {
                               // Every colour gets its own index write; the DAC's auto-increment
                               // is not relied on.
                               port_write(VGA_DAC_WRITE_INDEX, static_cast<uint8_t>(first_entry + i));
                               port_write(VGA_DAC_DATA, triples[3 * i]);
                               port_write(VGA_DAC_DATA, triples[3 * i + 1]);
                               port_write(VGA_DAC_DATA, triples[3 * i + 2]);
                           }
                       });
}

void colors_to_map(const uint8_t* payload, int32_t payload_bytes, uint8_t* color_map, ColorLevels levels) {
    if (levels == COLOR_LEVELS_AS_STORED) {
        walk_color_packets(
            payload, payload_bytes, [color_map](int32_t first_entry, const uint8_t* triples, int32_t count) {
                copy_bytes(triples, color_map + 3 * first_entry, static_cast<uint16_t>(3 * count));
            });
        return;
    }
    uint8_t (*const convert)(uint8_t) = levels == COLOR_LEVELS_WIDEN ? widen_level : narrow_level;
    walk_color_packets(payload, payload_bytes,
                       [=](int32_t first_entry, const uint8_t* triples, int32_t count) {
                           uint8_t* out = color_map + 3 * first_entry;
                           for (int32_t i = 0; i < 3 * count; ++i) out[i] = convert(triples[i]);
                       });
}

void unpack_delta(const uint8_t* payload, int32_t payload_bytes, const ChunkTarget& target) {
    uint8_t* const pixels = target.pixels;
    const int32_t pixel_bytes = target.pixel_bytes;
    const int32_t line_bytes = target.line_bytes;
    PayloadCursor in{payload, payload_bytes};
    if (!in.has(4)) return;
    int64_t line_start = int64_t{in.u16()} * line_bytes;
    uint16_t line_count = in.u16();
    for (uint16_t line = 0; line < line_count; ++line, line_start += line_bytes) {
        // Lines only go down: once one starts below the image, all do.
        if (line_start >= pixel_bytes || !in.has(1)) return;
        auto position = static_cast<int32_t>(line_start);
        for (uint8_t packets = in.byte(); packets > 0; --packets) {
            if (!in.has(2)) return;
            position += in.byte();
            auto size = static_cast<int8_t>(in.byte());
            const bool whole = size >= 0 ? put_literal(in, pixels, pixel_bytes, &position, size)
                                         : put_run(in, pixels, pixel_bytes, &position, -size);
            if (!whole) return;
        }
    }
}

namespace {

// One BRUN packet of PIXEL-byte pixels at `*position`; false when the
// payload ends inside it.
template <int32_t PIXEL>
inline bool put_brun_packet(PayloadCursor& in, uint8_t* pixels, int32_t pixel_bytes, int32_t* position) {
    if (!in.has(1)) return false;
    // BRUN's signs are the reverse of LC's; a run of 0 still consumes its
    // pixel, so the walk always moves on through the payload.
    auto size = static_cast<int8_t>(in.byte());
    return size >= 0 ? put_run<PIXEL>(in, pixels, pixel_bytes, position, size)
                     : put_literal(in, pixels, pixel_bytes, position, -size * PIXEL);
}

// The two line ends as separate loops, so that the classic one keeps its
// single count test per packet.
template <BrunLineEnd LINE_END, int32_t PIXEL>
void unpack_brun_lines(const uint8_t* payload, int32_t payload_bytes, const ChunkTarget& target) {
    uint8_t* const pixels = target.pixels;
    const int32_t pixel_bytes = target.pixel_bytes;
    const int32_t line_bytes = target.line_bytes;
    const int32_t lines = target.lines;
    const int32_t width_bytes = target.width * PIXEL;
    PayloadCursor in{payload, payload_bytes};
    int32_t line_start = 0;
    for (int32_t line = 0; line < lines; ++line, line_start += line_bytes) {
        if (line_start >= pixel_bytes || !in.has(1)) return;
        int32_t position = line_start;
        if constexpr (LINE_END == BRUN_BY_WIDTH) {
            // The count byte is read past: the line ends once its pixels
            // are filled.
            in.skip(1);
            while (position < line_start + width_bytes) {
                if (!put_brun_packet<PIXEL>(in, pixels, pixel_bytes, &position)) return;
            }
        } else {
            for (uint8_t packets = in.byte(); packets > 0; --packets) {
                if (!put_brun_packet<PIXEL>(in, pixels, pixel_bytes, &position)) return;
            }
        }
    }
}

}  // namespace

void unpack_brun(const uint8_t* payload, int32_t payload_bytes, const ChunkTarget& target,
                 BrunLineEnd line_end) {
    if (line_end == BRUN_BY_PACKET_COUNT) {
        unpack_brun_lines<BRUN_BY_PACKET_COUNT, 1>(payload, payload_bytes, target);
    } else if (target.bytes_per_pixel == 2) {
        unpack_brun_lines<BRUN_BY_WIDTH, 2>(payload, payload_bytes, target);
    } else if (target.bytes_per_pixel == 3) {
        unpack_brun_lines<BRUN_BY_WIDTH, 3>(payload, payload_bytes, target);
    } else {
        unpack_brun_lines<BRUN_BY_WIDTH, 1>(payload, payload_bytes, target);
    }
}

namespace {

// PIXEL 1 is the indexed delta: packets of words, column skips in bytes, and
// the last-pixel opcode for odd widths. Deep-colour pictures count both in
// PIXEL-byte pixels and have no such opcode.
template <int32_t PIXEL>
void unpack_delta_flc_lines(const uint8_t* payload, int32_t payload_bytes, const ChunkTarget& target) {
    constexpr int32_t UNIT_BYTES = PIXEL == 1 ? 2 : PIXEL;
    constexpr int32_t SKIP_BYTES = PIXEL;
    PayloadCursor in{payload, payload_bytes};
    if (!in.has(2)) return;
    const int32_t coded_lines = in.u16();
    int32_t line = 0;
    for (int32_t coded = 0; coded < coded_lines;) {
        if (line >= target.lines || !in.has(2)) return;
        const uint16_t word = in.u16();
        const int64_t line_start = int64_t{line} * target.line_bytes;
        switch (word & FLC_OPCODE_MASK) {
            case FLC_OPCODE_SKIP_LINES:
                line += 0x10000 - word;
                continue;
            case FLC_OPCODE_LAST_PIXEL:
                if constexpr (PIXEL != 1) return;
                // The line's own last pixel, which a word packet cannot
                // reach when the width is odd.
                if (target.width > 0 && line_start + target.width <= target.pixel_bytes) {
                    target.pixels[line_start + target.width - 1] = static_cast<uint8_t>(word);
                }
                continue;
            case FLC_OPCODE_PACKETS:
                break;
            default:
                return;  // top bits 01 mean nothing: the chunk is damaged
        }
        auto position = static_cast<int32_t>(line_start);
        for (uint16_t packets = word; packets > 0; --packets) {
            if (!in.has(2)) return;
            position += in.byte() * SKIP_BYTES;
            const auto count = static_cast<int8_t>(in.byte());
            if (count >= 0) {
                if (!put_literal(in, target.pixels, target.pixel_bytes, &position, UNIT_BYTES * count))
                    return;
            } else {
                if (!in.has(UNIT_BYTES)) return;
                if (position < target.pixel_bytes)
                    fill_pixels_clipped(target.pixels, target.pixel_bytes, position, in.next, UNIT_BYTES,
                                        -count);
                in.skip(UNIT_BYTES);
                position += -UNIT_BYTES * count;
            }
        }
        ++line;
        ++coded;
    }
}

}  // namespace

void unpack_delta_flc(const uint8_t* payload, int32_t payload_bytes, const ChunkTarget& target) {
    if (target.bytes_per_pixel == 2) {
        unpack_delta_flc_lines<2>(payload, payload_bytes, target);
    } else if (target.bytes_per_pixel == 3) {
        unpack_delta_flc_lines<3>(payload, payload_bytes, target);
    } else {
        unpack_delta_flc_lines<1>(payload, payload_bytes, target);
    }
}

void decode_frame(Screen* screen, const FrameHeader* header, const uint8_t* data, int32_t data_bytes,
                  int16_t upload_colors) {
    if (upload_colors != 0) wait_retrace_start();
    // Lines are 320 bytes apart whatever the Screen's width says; FLI_COPY and
    // FLI_BLACK cover the 64,000-byte image, but never more than the Screen's
    // own pixel area.
    static constexpr ChunkRules CLASSIC = {
        FLI_CHUNK_SIZE_MASK, false, false, false, false, COLOR_LEVELS_AS_STORED, COLOR_LEVELS_AS_STORED,
        BRUN_BY_PACKET_COUNT};
    ChunkRules rules = CLASSIC;
    rules.upload_colors = upload_colors != 0;
    const ChunkTarget target{screen->pixels, screen->pixel_count, FLI_WIDTH, FLI_WIDTH, screen->height};
    apply_chunks(rules, target, std::clamp(screen->pixel_count, 0, FLI_PIXEL_BYTES), screen->color_map,
                 header->chunks, data, data_bytes);
}

void flic_decode_frame(const FlicCanvas* canvas, FlicVariant variant, uint16_t chunk_count,
                       const uint8_t* data, int32_t data_bytes) {
    // Pictures of any size in lines of their own width; 6-bit maps for FLI
    // files and 8-bit maps for FLC files, each chunk's levels brought to them.
    const bool flc = variant == FLIC_VARIANT_FLC;
    const ChunkRules rules = {flc ? UINT32_MAX : FLI_CHUNK_SIZE_MASK,
                              false,
                              true,
                              true,
                              true,
                              flc ? COLOR_LEVELS_WIDEN : COLOR_LEVELS_AS_STORED,
                              flc ? COLOR_LEVELS_AS_STORED : COLOR_LEVELS_NARROW,
                              flc ? BRUN_BY_WIDTH : BRUN_BY_PACKET_COUNT};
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
