// The frames of an animation to be made, from PNG files (one frame each) or
// from one animated GIF.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/picture.h"

// Calls `frame` with each frame in order, every one frame_width x
// frame_height: with `fit` each picture is scaled to fit and centred on
// black; without it a picture of any other size is refused, naming the file
// and its size. Returns false with one line in `error` on the first problem.
// Stops early, returning true, when `frame` returns false.
bool for_each_input_frame(const std::vector<std::string>& inputs, int32_t frame_width, int32_t frame_height,
                          bool fit, const std::function<bool(const Picture&)>& frame, std::string* error);
