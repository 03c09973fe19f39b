// SPDX-License-Identifier: MIT
// Pictures of the general reader as 8-bit RGB, for whatever shows them: one
// conversion for every pixel format, so that all views agree.
#pragma once
#include <cstdint>

#include "anim/decoder.h"

// Line `line` of the canvas as width * 3 bytes of red, green and blue.
// Indexed pixels go through the colour map, FLI's 6-bit levels widened as
// the DAC shows them (v << 2 | v >> 4, the top two bits ignored); 15- and
// 16-bit words have each 5-bit level widened to v << 3 | v >> 2 (the top bit
// of a 15-bit word ignored) and a 6-bit green as the DAC's levels; 24-bit
// pixels are reordered from blue, green and red.
void flic_line_rgb(const FlicCanvas* canvas, FlicVariant variant, int32_t line, uint8_t* rgb);

// The 256-entry colour map as it is shown: 768 bytes of 8-bit red, green and
// blue, FLI's 6-bit levels widened as above.
void flic_palette_rgb(const uint8_t* color_map, FlicVariant variant, uint8_t* rgb);
