// SPDX-License-Identifier: MIT
// The shape a picture is shown in and where it lands in a window.
#pragma once
#include <cstdint>

#include "anim/flic_reader.h"
#include "tools/media/shown_aspect.h"

struct ViewSize {
    int32_t width;
    int32_t height;
};

struct ViewRect {
    int32_t x, y, width, height;
};

// The picture's size on screen at scale 1: its width kept, its height
// stretched to the shape.
ViewSize play_view_shown_size(const FlicInfo& info, PixelAspect aspect);
// The largest rectangle of the shown shape inside the window, centred.
ViewRect play_view_fit(ViewSize shown, ViewSize window);
// A window `scale` times the shown size, or with scale 0 the largest whole
// multiple that fits `room` (at least 1).
ViewSize play_view_window_size(ViewSize shown, int32_t scale, ViewSize room);
