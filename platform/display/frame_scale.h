// SPDX-License-Identifier: MIT
// Placing the 320 x 200 picture on a window of any size, and scaling pictures
// of any size into a window's memory.
#pragma once
#include <cstdint>

struct FrameRect {
    int32_t x, y, width, height;
};

// 320 x 200 fills a 4:3 screen, as on a CRT. The largest 4:3 area that fits
// the output, centred: a whole multiple of 320 x 240 where one fits, so that
// every source column gets the same width; otherwise the largest 4:3 area.
FrameRect frame_rect(int32_t output_width, int32_t output_height);

// The entries of a colour table.
constexpr int32_t FRAME_COLOURS = 256;

// A picture, lines of `width` pixels one after another: 8-bit colour
// indices with the FRAME_COLOURS 32-bit pixels they stand for, or 32-bit pixels (then
// `indices` is null).
struct FrameSource {
    const uint8_t* indices;
    const uint32_t* colours;
    const uint32_t* pixels;
    int32_t width, height;
};
constexpr FrameSource frame_indexed_source(const uint8_t* indices, const uint32_t* colours, int32_t width,
                                           int32_t height) {
    return {indices, colours, nullptr, width, height};
}
constexpr FrameSource frame_pixel_source(const uint32_t* pixels, int32_t width, int32_t height) {
    return {nullptr, nullptr, pixels, width, height};
}
constexpr int32_t FRAME_SOURCE_WIDTH = 320;
constexpr int32_t FRAME_SOURCE_HEIGHT = 200;
// The VGA's 320 x 200 colour indices through its 256 colours.
constexpr FrameSource frame_vga_source(const uint8_t* memory, const uint32_t* colours) {
    return frame_indexed_source(memory, colours, FRAME_SOURCE_WIDTH, FRAME_SOURCE_HEIGHT);
}

// Writes the source into `rect` of a 32-bit target whose lines are
// `pitch_pixels` apart, each target pixel taking the source pixel under its
// centre (no blending, so the picture stays crisp).
void frame_scale(FrameSource source, uint32_t* target, int32_t pitch_pixels, FrameRect rect);

// Writes source lines [first_line, end_line) where frame_scale puts them, and
// gives the area of the target written (empty when no target line shows
// them).
FrameRect frame_scale_lines(FrameSource source, int32_t first_line, int32_t end_line, uint32_t* target,
                            int32_t pitch_pixels, FrameRect rect);

// The most areas frame_scale_changes reports; more are merged into the last.
constexpr int32_t FRAME_CHANGED_AREAS_MAX = 16;
struct FrameChanges {
    int32_t count;
    FrameRect areas[FRAME_CHANGED_AREAS_MAX];  // in target coordinates, inside the rect
};

// For a target that holds `before` as frame_scale put it into `rect`: brings
// it to `after`, a picture of the same kind and size, by writing only the
// stretches of lines where a pixel's colour differs, and gives the areas
// written, which together cover every target pixel that changed (none when
// the two pictures look the same).
FrameChanges frame_scale_changes(FrameSource before, FrameSource after, uint32_t* target,
                                 int32_t pitch_pixels, FrameRect rect);
