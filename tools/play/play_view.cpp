// SPDX-License-Identifier: MIT
#include "tools/play/play_view.h"

#include <algorithm>
#include <cmath>

namespace {

// The floor of 1 keeps a very flat picture from getting height 0, which the fit and the window
// size divide by.
int32_t rounded(double value) {
    return std::max(1, static_cast<int32_t>(std::lround(value)));
}

}  // namespace

ViewSize play_view_shown_size(const FlicInfo& info, PixelAspect aspect) {
    const ViewSize square{info.width, info.height};
    switch (aspect) {
        case PixelAspect::SQUARE:
            return square;
        case PixelAspect::SCREEN_4_3:
            return {info.width, rounded(info.width * 3.0 / 4.0)};
        case PixelAspect::FILE_DEFAULT:
            break;
    }
    // Tested before the aspect fields, so a 320 x 200 picture is shown as 4:3 whatever they hold.
    if (info.width == 320 && info.height == 200) return {320, 240};
    // The aspect fields give a pixel's height to its width as dx:dy: 6:5 on
    // a 320 x 200 picture is the 4:3 screen.
    if (info.variant == FLIC_VARIANT_FLC && info.aspect_dx != 0 && info.aspect_dy != 0)
        return {info.width, rounded(static_cast<double>(info.height) * info.aspect_dx / info.aspect_dy)};
    return square;
}

ViewRect play_view_fit(ViewSize shown, ViewSize window) {
    // Compared in 64 bits: width * height products of two 16-bit sizes.
    const int64_t by_width = static_cast<int64_t>(window.width) * shown.height;
    const int64_t by_height = static_cast<int64_t>(window.height) * shown.width;
    ViewRect rect{};
    // Cross products compare the two scales without dividing. For a 320 x 240 shape in a 1000 x
    // 600 window they are 240000 and 192000, so the height limits: 600 high, 192000 / 240 = 800
    // wide, 100 black columns on each side.
    if (by_width <= by_height) {
        rect.width = window.width;
        rect.height = static_cast<int32_t>(by_width / shown.width);
    } else {
        rect.height = window.height;
        rect.width = static_cast<int32_t>(by_height / shown.height);
    }
    rect.x = (window.width - rect.width) / 2;
    rect.y = (window.height - rect.height) / 2;
    return rect;
}

ViewSize play_view_window_size(ViewSize shown, int32_t scale, ViewSize room) {
    if (scale <= 0) {
        // Whole division rounds down: 1536 x 864 of room for 320 x 240 gives min(4, 3) = 3. Room
        // smaller than the picture gives 0, raised to 1, so the window may then exceed it.
        scale = std::max(1, std::min(room.width / shown.width, room.height / shown.height));
    }
    return {shown.width * scale, shown.height * scale};
}
