// SPDX-License-Identifier: MIT
#include "anim/flic_rgb.h"

#include "anim/fli_format.h"
#include "pcsvc/dac_level.h"

namespace {

// Turns one canvas line, or the whole colour map, into 8-bit red, green, blue triples. The line
// converter finds the row, then picks a loop by pixel format; packed words are split by shifts and
// the two widening helpers mask and scale each field. No state is kept between calls.
uint8_t widen_6bit(uint8_t level) {
    return dac_level_8bit(level & 0x3F);
}

// Callers only shift, so the mask here drops the neighbouring fields. Repeating the top bits makes
// the range reach both ends: 31 gives 248 | 7 = 255, 16 gives 128 | 4 = 132.
uint8_t widen_5bit(uint32_t level) {
    level &= 0x1F;
    return static_cast<uint8_t>(level << 3 | level >> 2);
}

}  // namespace

void flic_line_rgb(const FlicCanvas* canvas, FlicVariant variant, int32_t line, uint8_t* rgb) {
    const int32_t width = canvas->width;
    // Rows lie back to back without padding. The cast comes first so the product is formed in
    // ptrdiff_t, not 32 bits.
    const uint8_t* in =
        canvas->pixels + static_cast<ptrdiff_t>(line) * width * flic_bytes_per_pixel(canvas->format);
    switch (canvas->format) {
        case FLIC_PIXELS_INDEXED: {
            const bool six_bit = variant == FLIC_VARIANT_FLI;
            for (int32_t x = 0; x < width; ++x, rgb += 3) {
                // An index can be 255, so the map must hold all 768 bytes.
                const uint8_t* colour = canvas->color_map + 3 * in[x];
                for (int c = 0; c < 3; ++c) rgb[c] = six_bit ? widen_6bit(colour[c]) : colour[c];
            }
            break;
        }
        case FLIC_PIXELS_RGB555:
            for (int32_t x = 0; x < width; ++x, rgb += 3, in += 2) {
                // Built low byte first, so neither host byte order nor alignment matters.
                const uint32_t word = in[0] | uint32_t{in[1]} << 8;
                rgb[0] = widen_5bit(word >> 10);
                rgb[1] = widen_5bit(word >> 5);
                rgb[2] = widen_5bit(word);
            }
            break;
        case FLIC_PIXELS_RGB565:
            for (int32_t x = 0; x < width; ++x, rgb += 3, in += 2) {
                const uint32_t word = in[0] | uint32_t{in[1]} << 8;
                rgb[0] = widen_5bit(word >> 11);
                // After the shift red's low bits still sit above green's six; the helper's mask
                // removes them.
                rgb[1] = widen_6bit(static_cast<uint8_t>(word >> 5));
                rgb[2] = widen_5bit(word);
            }
            break;
        case FLIC_PIXELS_BGR24:
            for (int32_t x = 0; x < width; ++x, rgb += 3, in += 3) {
                rgb[0] = in[2];
                rgb[1] = in[1];
                rgb[2] = in[0];
            }
            break;
    }
}

// Uses the same widening choice as indexed pixels, so a palette view matches the picture.
void flic_palette_rgb(const uint8_t* color_map, FlicVariant variant, uint8_t* rgb) {
    const bool six_bit = variant == FLIC_VARIANT_FLI;
    for (int32_t i = 0; i < FLI_COLOR_MAP_BYTES; ++i)
        rgb[i] = six_bit ? widen_6bit(color_map[i]) : color_map[i];
}
