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

// The most areas frame_scale_changes reports; more are merged into the last.
constexpr int32_t FRAME_CHANGED_AREAS_MAX = 16;
struct FrameChanges {
    int32_t count;
    FrameRect areas[FRAME_CHANGED_AREAS_MAX];  // in target coordinates, inside the rect
};

// For a target that holds `before` as frame_scale put it into `rect`: brings
// it to `after` by writing only where a source pixel differs, and gives the
// areas written, which together cover every target pixel that changed (none
// when the two pictures are equal).
FrameChanges frame_scale_changes(const uint32_t* before, const uint32_t* after, uint32_t* target,
                                 int32_t pitch_pixels, FrameRect rect);
