// Applies one frame's chunks to a Screen.
#pragma once
#include <cstdint>

#include "anim/fli_format.h"
#include "anim/screen.h"

// `data` holds the frame's `data_bytes` bytes of chunk data. With
// upload_colors nonzero, waits for vertical retrace first and sends colour
// chunks to the VGA DAC as well as to the Screen's colour map.
void decode_frame(Screen* screen, const FrameHeader* header, const uint8_t* data, int32_t data_bytes,
                  int16_t upload_colors);

// A picture of any size, one byte a pixel in lines of `width` bytes, with its
// 768-byte colour map.
struct FlicCanvas {
    uint8_t* pixels;
    int32_t width;
    int32_t height;
    uint8_t* color_map;
};

// FLI files keep 6-bit colour levels in their map, FLC files 8-bit ones.
enum FlicVariant : uint8_t { FLIC_VARIANT_FLI, FLIC_VARIANT_FLC };

// Applies one frame's chunks to a canvas: every chunk type of both variants,
// colour levels brought to the variant's own, FLC chunk sizes in 32 bits.
// Touches no hardware and allocates nothing.
void flic_decode_frame(const FlicCanvas* canvas, FlicVariant variant, uint16_t chunk_count,
                       const uint8_t* data, int32_t data_bytes);
