// SPDX-License-Identifier: MIT
// Applies one frame's chunks to a Screen.
#pragma once
#include <cstdint>

#include "anim/fli_format.h"
#include "anim/screen.h"

// The classic reader's decoder: a 320 x 200 FLI frame onto a Screen. `data`
// holds the frame's `data_bytes` bytes of chunk data. With upload_colors
// nonzero, waits for vertical retrace first and sends colour chunks to the
// VGA DAC as well as to the Screen's colour map.
void anim_decode_frame(Screen* screen, const FrameHeader* header, const uint8_t* data, int32_t data_bytes,
                       int16_t upload_colors);

// How a canvas holds a pixel: a colour map index; a little-endian RGB word of
// 15 bits (blue in bits 0-4, green 5-9, red 10-14) or of 16 bits (blue 0-4,
// green 5-10, red 11-15); or blue, green and red bytes.
enum FlicPixelFormat : uint8_t {
    FLIC_PIXELS_INDEXED,
    FLIC_PIXELS_RGB555,
    FLIC_PIXELS_RGB565,
    FLIC_PIXELS_BGR24
};

constexpr int32_t flic_bytes_per_pixel(FlicPixelFormat format) {
    return format == FLIC_PIXELS_INDEXED ? 1 : format == FLIC_PIXELS_BGR24 ? 3 : 2;
}

// A picture of any size, in lines of `width` pixels with nothing between
// them, with its 768-byte colour map (used by indexed pictures only).
struct FlicCanvas {
    uint8_t* pixels;
    int32_t width;
    int32_t height;
    uint8_t* color_map;
    FlicPixelFormat format = FLIC_PIXELS_INDEXED;
};

// FLI files keep 6-bit colour levels in their map, FLC files 8-bit ones.
enum FlicVariant : uint8_t { FLIC_VARIANT_FLI, FLIC_VARIANT_FLC };

// Applies one frame's chunks to a canvas: every chunk type of both variants,
// colour levels brought to the variant's own, FLC chunk sizes in 32 bits.
// A canvas of 2- or 3-byte pixels takes the pixel chunks of deep-colour files
// (whatever the variant: their chunk sizes are 32 bits) and passes over
// colour chunks and the byte-oriented line delta.
// Touches no hardware and allocates nothing.
void flic_decode_frame(const FlicCanvas* canvas, FlicVariant variant, uint16_t chunk_count,
                       const uint8_t* data, int32_t data_bytes);
