// SPDX-License-Identifier: MIT
// The frames of an animation to be made, from PNG or JPEG files (one frame
// each) or from one animated GIF.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/media/picture.h"
#include "tools/media/picture_fit.h"

// The frame size, and what to do with pictures of another size.
struct FrameShape {
    int32_t width, height;  // 0 x 0: the size of the first picture
    bool fit;               // scale to fit and centre on black; otherwise refuse another size
    FitAspect aspect;
    PaletteLevels levels = PaletteLevels::SIX_BIT;  // how the file stores colours: which entries are black
};

// Calls `frame` with each frame in order, every one the shape's size: with
// `fit` each picture is scaled to fit and centred on black; without it a
// picture of any other size is refused, naming the file and its size.
// Indexed PNG pictures come as `indexed` asks (a fitted one always with its
// colours). Returns false with one line in `error` on the first problem.
// Stops early, returning true, when `frame` returns false. Nothing is kept:
// a caller that needs the frames twice reads the files again.
bool for_each_input_frame(const std::vector<std::string>& inputs, const FrameShape& shape,
                          const std::function<bool(const Picture&)>& frame, std::string* error,
                          IndexedRead indexed = IndexedRead::WITH_RGB);
