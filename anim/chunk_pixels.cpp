// SPDX-License-Identifier: MIT
// The pixel chunk decoders: FLI_LC, BRUN and DELTA_FLC packets onto a
// target area.
#include <algorithm>
#include <cstring>

#include "anim/detail/chunk_decoders.h"
#include "anim/fli_format.h"
#include "pcsvc/byte_cursor.h"

// Damaged data is handled in two ways, chosen so that every well-formed frame
// decodes exactly as the format describes it:
// - writes that would land past the end of the pixel area or the colour map
//   are clipped: the part inside is written, the rest dropped, and the walk
//   goes on, since later packets may come back inside (the next line starts
//   320 bytes after the current one, wherever the packets left off);
// - a payload that ends in the middle of a packet stops that chunk, after
//   using whatever bytes of the packet are there.

namespace {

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
inline bool put_literal(ByteCursor& in, uint8_t* pixels, int32_t pixel_bytes, int32_t* position, int32_t n) {
    if (!byte_cursor_has(in, n)) {
        copy_clipped(pixels, pixel_bytes, *position, in.next, in.left);
        return false;
    }
    copy_clipped(pixels, pixel_bytes, *position, in.next, n);
    byte_cursor_skip(in, n);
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
inline bool put_run(ByteCursor& in, uint8_t* pixels, int32_t pixel_bytes, int32_t* position, int32_t n) {
    if (!byte_cursor_has(in, PIXEL)) return false;
    if constexpr (PIXEL == 1) {
        fill_clipped(pixels, pixel_bytes, *position, byte_cursor_u8(in), n);
    } else {
        fill_pixels_clipped(pixels, pixel_bytes, *position, in.next, PIXEL, n);
        byte_cursor_skip(in, PIXEL);
    }
    *position += n * PIXEL;
    return true;
}

}  // namespace

void unpack_delta(const uint8_t* payload, int32_t payload_bytes, const ChunkTarget& target) {
    uint8_t* const pixels = target.pixels;
    const int32_t pixel_bytes = target.pixel_bytes;
    const int32_t line_bytes = target.line_bytes;
    ByteCursor in = byte_cursor(payload, payload_bytes);
    if (!byte_cursor_has(in, 4)) return;
    int64_t line_start = int64_t{byte_cursor_u16(in)} * line_bytes;
    uint16_t line_count = byte_cursor_u16(in);
    for (uint16_t line = 0; line < line_count; ++line, line_start += line_bytes) {
        // Lines only go down: once one starts below the image, all do.
        if (line_start >= pixel_bytes || !byte_cursor_has(in, 1)) return;
        auto position = static_cast<int32_t>(line_start);
        for (uint8_t packets = byte_cursor_u8(in); packets > 0; --packets) {
            if (!byte_cursor_has(in, 2)) return;
            position += byte_cursor_u8(in);
            auto size = static_cast<int8_t>(byte_cursor_u8(in));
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
inline bool put_brun_packet(ByteCursor& in, uint8_t* pixels, int32_t pixel_bytes, int32_t* position) {
    if (!byte_cursor_has(in, 1)) return false;
    // BRUN's signs are the reverse of LC's; a run of 0 still consumes its
    // pixel, so the walk always moves on through the payload.
    auto size = static_cast<int8_t>(byte_cursor_u8(in));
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
    ByteCursor in = byte_cursor(payload, payload_bytes);
    int32_t line_start = 0;
    for (int32_t line = 0; line < lines; ++line, line_start += line_bytes) {
        if (line_start >= pixel_bytes || !byte_cursor_has(in, 1)) return;
        int32_t position = line_start;
        if constexpr (LINE_END == BRUN_BY_WIDTH) {
            // The count byte is read past: the line ends once its pixels
            // are filled.
            byte_cursor_skip(in, 1);
            while (position < line_start + width_bytes) {
                if (!put_brun_packet<PIXEL>(in, pixels, pixel_bytes, &position)) return;
            }
        } else {
            for (uint8_t packets = byte_cursor_u8(in); packets > 0; --packets) {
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
    ByteCursor in = byte_cursor(payload, payload_bytes);
    if (!byte_cursor_has(in, 2)) return;
    const int32_t coded_lines = byte_cursor_u16(in);
    int32_t line = 0;
    for (int32_t coded = 0; coded < coded_lines;) {
        if (line >= target.lines || !byte_cursor_has(in, 2)) return;
        const uint16_t word = byte_cursor_u16(in);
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
            if (!byte_cursor_has(in, 2)) return;
            position += byte_cursor_u8(in) * SKIP_BYTES;
            const auto count = static_cast<int8_t>(byte_cursor_u8(in));
            if (count >= 0) {
                if (!put_literal(in, target.pixels, target.pixel_bytes, &position, UNIT_BYTES * count))
                    return;
            } else {
                if (!byte_cursor_has(in, UNIT_BYTES)) return;
                if (position < target.pixel_bytes)
                    fill_pixels_clipped(target.pixels, target.pixel_bytes, position, in.next, UNIT_BYTES,
                                        -count);
                byte_cursor_skip(in, UNIT_BYTES);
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
