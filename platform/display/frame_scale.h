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

// A picture of 32-bit pixels, lines of `width` one after another.
struct FrameSource {
    const uint32_t* pixels;
    int32_t width, height;
};
constexpr int32_t FRAME_SOURCE_WIDTH = 320;
constexpr int32_t FRAME_SOURCE_HEIGHT = 200;
// The VGA's 320 x 200 pixels.
constexpr FrameSource frame_vga_source(const uint32_t* pixels) {
    return {pixels, FRAME_SOURCE_WIDTH, FRAME_SOURCE_HEIGHT};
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
// it to `after`, a picture of the same size, by writing only where a source
// pixel differs, and gives the areas written, which together cover every
// target pixel that changed (none when the two pictures are equal).
FrameChanges frame_scale_changes(const uint32_t* before, FrameSource after, uint32_t* target,
                                 int32_t pitch_pixels, FrameRect rect);
