// SPDX-License-Identifier: MIT
// The shape an animation is shown in, as flitool play shows it and flitool
// export writes it: what --pixel-aspect chooses for both.
#pragma once

enum class PixelAspect {
    FILE_DEFAULT,  // 320 x 200 as the 4:3 screen shows it, others by the file's aspect fields
    SCREEN_4_3,    // the whole picture fills a 4:3 screen
    SQUARE,
};
