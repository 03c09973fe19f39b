// SPDX-License-Identifier: MIT
// The chunk decoders, one per chunk type, for pictures of every size. Each
// takes its payload with the number of bytes that may be read from it, and
// its target with the number of bytes that may be written: data past either
// end is clipped, so a damaged chunk can change only what lies inside the
// target. None of them allocates.
#pragma once
#include <cstdint>

// Where pixel chunks write: `pixel_bytes` bytes from `pixels`, line y starting
// y * line_bytes bytes in. A packet that runs past its line's last pixel
// carries on into the next line; only the end of the area stops it.
struct ChunkTarget {
    uint8_t* pixels;
    int32_t pixel_bytes;
    int32_t line_bytes;
    int32_t width;  // pixels a line holds, for the decoders that fill lines by count
    int32_t lines;  // lines that BRUN rewrites
    // 1 for indexed pictures; 2 or 3 for the pixel-counted chunks of
    // deep-colour pictures.
    int32_t bytes_per_pixel = 1;
};

// How a BRUN line ends: after its packet count (FLI), or once `width` pixels
// are filled (FLC, whose wide lines need more packets than a count byte holds).
enum BrunLineEnd : uint8_t { BRUN_BY_PACKET_COUNT, BRUN_BY_WIDTH };

// How colour packets' levels reach the map: as they stand, widened from 6 to
// 8 bits (v << 2 | v >> 4), or narrowed from 8 to 6 bits.
enum ColorLevels : uint8_t { COLOR_LEVELS_AS_STORED, COLOR_LEVELS_WIDEN, COLOR_LEVELS_NARROW };

// FLI_COLOR to the VGA DAC: an index write before every colour, then red,
// green and blue.
void colors_to_dac(const uint8_t* payload, int32_t payload_bytes);
// FLI_COLOR and COLOR_256 into a 768-byte colour map.
void colors_to_map(const uint8_t* payload, int32_t payload_bytes, uint8_t* color_map,
                   ColorLevels levels = COLOR_LEVELS_AS_STORED);
// FLI_LC: a band of lines of byte packets.
void unpack_delta(const uint8_t* payload, int32_t payload_bytes, const ChunkTarget& target);
// FLI_BRUN: rewrites target.lines lines from the top. Runs repeat one pixel
// of target.bytes_per_pixel bytes and literals copy whole pixels.
void unpack_brun(const uint8_t* payload, int32_t payload_bytes, const ChunkTarget& target,
                 BrunLineEnd line_end);
// DELTA_FLC: lines of packets, with line skips. On indexed pictures packets
// count words (pixel pairs), column skips count bytes, and a line's odd last
// pixel has an opcode of its own; on deep-colour pictures packets and skips
// count pixels, and that opcode is damage.
void unpack_delta_flc(const uint8_t* payload, int32_t payload_bytes, const ChunkTarget& target);
