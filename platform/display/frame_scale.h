// Placing and scaling the 320 x 200 picture on a window of any size.
#pragma once
#include <cstdint>

struct FrameRect {
    int32_t x, y, width, height;
};

// 320 x 200 fills a 4:3 screen, as on a CRT. The largest 4:3 area that fits
// the output, centred: a whole multiple of 320 x 240 where one fits, so that
// every source column gets the same width; otherwise the largest 4:3 area.
FrameRect frame_rect(int32_t output_width, int32_t output_height);

// Writes 320 x 200 pixels into `rect` of a 32-bit target whose lines are
// `pitch_pixels` apart, each target pixel taking the source pixel under its
// centre (no blending, so the picture stays crisp).
void frame_scale(const uint32_t* source, uint32_t* target, int32_t pitch_pixels, FrameRect rect);
