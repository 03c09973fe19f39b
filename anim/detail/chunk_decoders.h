// The four chunk decoders behind decode_frame. Each takes its payload with
// the number of bytes that may be read from it, and its target with the
// number of bytes that may be written: data past either end is clipped, so a
// damaged chunk can change only what lies inside the target.
#pragma once
#include <cstdint>

// FLI_COLOR to the VGA DAC: an index write before every colour, then red,
// green and blue.
void colors_to_dac(const uint8_t* payload, int32_t payload_bytes);
// FLI_COLOR into a 768-byte colour map.
void colors_to_map(const uint8_t* payload, int32_t payload_bytes, uint8_t* color_map);
// FLI_LC onto an image of `pixel_bytes` bytes in lines of 320.
void unpack_delta(const uint8_t* payload, int32_t payload_bytes, uint8_t* pixels, int32_t pixel_bytes);
// FLI_BRUN: rewrites `line_count` lines of 320 from the top.
void unpack_brun(const uint8_t* payload, int32_t payload_bytes, uint8_t* pixels, int32_t pixel_bytes,
                 int32_t line_count);
