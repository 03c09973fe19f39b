// SPDX-License-Identifier: MIT
// Decoded images as the tools handle them: 8-bit RGB, and for images that
// come with a colour table, the table indices as well.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pcsvc/dac_level.h"

// Largest image the tools accept from a file, in pixels (and per side), so a
// hostile header cannot make us allocate without bound.
constexpr int32_t PICTURE_MAX_SIDE = 16384;
constexpr int64_t PICTURE_MAX_PIXELS = 16 * 1024 * 1024;

// A colour map: 256 entries of red, green and blue, 768 bytes.
using ColorMap = std::array<uint8_t, 768>;

// A rectangle of pixels, right and bottom exclusive.
struct PictureRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3; any alpha already composited over black
    // Set when every pixel is an entry of `palette`; `indices` then holds
    // width * height entry numbers and `rgb` their colours, unless the
    // picture was read for its entries alone (IndexedRead::ENTRIES), which
    // leaves `rgb` empty until picture_fill_rgb.
    bool indexed = false;
    std::vector<uint8_t> indices;
    ColorMap palette{};  // 8-bit levels; entries past the table are black
    // How long a frame of an animation is shown, in hundredths of a second;
    // -1 for a still picture.
    int32_t delay_cs = -1;
};

// What a reader makes of an indexed image: its colours as well as its
// entries, or the entries and palette alone, for a caller that only copies
// the entries and would pay for colours it never looks at.
enum class IndexedRead { WITH_RGB, ENTRIES };

// Sets `rgb` of an indexed picture from its entries and palette.
void picture_fill_rgb(Picture* picture);

// The 6-bit level stored for an 8-bit one.
inline uint8_t level_reduce_6bit(uint8_t value) {
    return static_cast<uint8_t>(value >> 2);
}
// The 8-bit value that is shown for an 8-bit one once it is stored in 6 bits.
inline uint8_t level_as_shown(uint8_t value) {
    return dac_level_8bit(level_reduce_6bit(value));
}

// The colour levels a palette entry holds: 6 bits a channel as an FLI
// file's DAC levels, or 8 as an FLC file stores them.
enum class PaletteLevels { SIX_BIT, EIGHT_BIT };

inline bool picture_size_ok(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= PICTURE_MAX_SIDE && height <= PICTURE_MAX_SIDE &&
           width * height <= PICTURE_MAX_PIXELS;
}
