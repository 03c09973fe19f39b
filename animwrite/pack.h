// SPDX-License-Identifier: MIT
// Frame compression: one frame record from two successive images.
#pragma once
#include <cstdint>

#include "anim/fli_format.h"

// Largest frame pack_frame builds: header, full colour chunk (packet count,
// one packet head, the map), FLI_COPY chunk.
constexpr int32_t FRAME_BUF_SIZE = FRAME_HEADER_BYTES + (CHUNK_HEADER_BYTES + 4 + FLI_COLOR_MAP_BYTES) +
                                   (CHUNK_HEADER_BYTES + FLI_PIXEL_BYTES);
static_assert(FRAME_BUF_SIZE == 64800);
// pack_lc gives up when its line data reaches this many bytes.
constexpr int32_t LC_DATA_LIMIT = 60000;

// Builds the frame at the start of `buffer` (FRAME_BUF_SIZE bytes, even
// address) and returns its length. FLI_BRUN makes a frame that stands on its
// own, and the previous image and map may then be null; any other kind is
// packed as the changes from the previous image and map (FLI_LC).
uint32_t pack_frame(uint8_t* buffer, const uint8_t* previous_pixels, const uint8_t* previous_map,
                    const uint8_t* pixels, const uint8_t* map, uint16_t kind);
uint8_t* pack_colors_full(uint8_t* payload, const uint8_t* map);
// Returns payload + 2 when nothing changed, else the end of the packets
// padded to an even length. `color_count` is at most 256.
uint8_t* pack_colors_delta(const uint8_t* previous_map, const uint8_t* map, uint8_t* payload,
                           uint16_t color_count);
// Null when the line data reaches LC_DATA_LIMIT or a line needs more than
// 255 packets; payload + 2 when nothing changed; otherwise the end of the
// payload, padded to an even length. Lines of `width` bytes (even) follow
// each other without gaps.
// Trailing unchanged lines are written as zero bytes and then taken back, so
// the payload area must have room past the end that is returned.
uint8_t* pack_lc(const uint8_t* previous, const uint8_t* pixels, uint8_t* payload, int16_t width,
                 int16_t height);
// The packet count byte at `output`, then the line's packets; returns the
// position after them (not padded), or null when the line would need more
// than 255 packets (only lines far wider than 320 can). Only for lines that
// differ somewhere.
uint8_t* pack_lc_line(const uint8_t* previous_line, const uint8_t* line, uint8_t* output, int16_t width);
// Widest line that pack_brun encodes: the widest FLC picture.
constexpr int16_t BRUN_LINE_MAX = FLC_SIDE_MAX;
// Smallest FLI_BRUN payload line by line: every line is exactly `width`
// pixels of packets, no packet crosses a line's end, and among the smallest
// encodings the one with fewest packets is taken. The image is passed twice
// in the places where pack_lc takes the previous and new images; only the
// first is read. Null when the payload would pass 64,000 bytes, when a line
// would need more than 255 packets (possible only beyond about 500 pixels),
// or for a width outside 1..BRUN_LINE_MAX. The payload is padded to an even
// length.
uint8_t* pack_brun(const uint8_t* pixels, const uint8_t* same_pixels, uint8_t* payload, int16_t width,
                   int16_t height);

// How a byte-run line is cut into packets: the exact smallest, or in one
// pass over its stretches of equal pixels (several times quicker, a few
// bytes more where runs and literals alternate closely).
enum BrunSearch : uint8_t { BRUN_SMALLEST, BRUN_QUICK };
// The bounds of one byte-run payload: packets in a line, and bytes in all;
// and the way lines are cut.
struct BrunLimits {
    int32_t packets_per_line_max;
    int64_t payload_bytes_max;
    BrunSearch search;
};
// Byte runs for lines of any width up to BRUN_LINE_MAX, by `limits.search`
// (BRUN_SMALLEST: pack_brun's smallest encoding); null beyond the limits. A
// line of more than 255 packets gets the count byte 0, for readers that
// fill lines by width.
uint8_t* pack_brun_lines(const uint8_t* pixels, uint8_t* payload, int32_t width, int32_t height,
                         const BrunLimits& limits);

// DELTA_FLC from one picture of `width` x `height` to the next: unchanged
// lines skipped by opcode, each changed line packed as the cheapest word
// packets found. Returns `payload` when nothing changed, null when the
// payload would pass `limit_bytes`, else its end (not padded). Never uses the
// last-pixel opcode: on odd widths the word over a line's last pixel carries
// the next line's first pixel (of the new picture) as its second half.
uint8_t* pack_flc_delta(const uint8_t* previous, const uint8_t* pixels, uint8_t* payload, int32_t width,
                        int32_t height, int64_t limit_bytes);

// The byte-oriented line delta (FLI_LC layout) for pictures of any width:
// the band from the first to the last changed line, each changed line as
// the fewest bytes of skips, runs and literals (exactly the fewest where no
// literal passes 127 pixels and no skip 255). Returns `payload` when
// nothing changed, null when the payload would pass `limit_bytes` or a line
// would need more than 255 packets, else its end (not padded).
uint8_t* pack_flc_lc(const uint8_t* previous, const uint8_t* pixels, uint8_t* payload, int32_t width,
                     int32_t height, int64_t limit_bytes);
