// Frame compression: one frame record from two successive images.
#pragma once
#include <cstdint>

// Largest frame pack_frame builds: header, full colour chunk, FLI_COPY chunk.
constexpr int32_t FRAME_BUF_SIZE = 16 + 778 + 64006;
// pack_lc gives up when its line data reaches this many bytes.
constexpr int32_t LC_DATA_LIMIT = 60000;

// Builds the frame at the start of `buffer` (FRAME_BUF_SIZE bytes, even
// address) and returns its length. The previous image and map may be null
// for FLI_BRUN.
uint32_t pack_frame(uint8_t* buffer, const uint8_t* previous_pixels, const uint8_t* previous_map,
                    const uint8_t* pixels, const uint8_t* map, uint16_t kind);
uint8_t* pack_colors_full(uint8_t* payload, const uint8_t* map);
uint8_t* pack_colors_delta(const uint8_t* previous_map, const uint8_t* map, uint8_t* payload, uint16_t color_count);
// Null when the line data reaches LC_DATA_LIMIT; payload + 2 when nothing changed.
uint8_t* pack_lc(const uint8_t* previous, const uint8_t* pixels, uint8_t* payload, int16_t width, int16_t height);
uint8_t* pack_lc_line(const uint8_t* previous_line, const uint8_t* line, uint8_t* output, int16_t width);
// Smallest FLI_BRUN payload line by line; null beyond 64,000 bytes.
uint8_t* pack_brun(const uint8_t* pixels, const uint8_t* same_pixels, uint8_t* payload, int16_t width,
                   int16_t height);
