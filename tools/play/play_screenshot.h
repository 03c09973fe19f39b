// SPDX-License-Identifier: MIT
// The picture on screen as a PNG file at the animation's own size: indexed
// for pictures with a colour map, RGB for deep-colour ones.
#pragma once
#include <cstdint>
#include <string>

#include "anim/flic_reader.h"

// "walk.flc" at frame 7 gives "walk_frame0007.png": the file's name without
// its folder and extension.
std::string play_screenshot_name(const std::string& animation_path, int32_t frame);
// Writes through a temporary file, so that a failed write leaves what was
// there; false with a one-line reason.
bool play_screenshot_write(const std::string& path, const FlicPicture& picture, FlicVariant variant,
                           std::string* error);
