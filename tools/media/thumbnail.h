// SPDX-License-Identifier: MIT
// Small pictures of one animation frame for file managers: the frame's
// colours averaged down to a size of the shape it is shown in.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/media/picture.h"

struct ThumbnailSize {
    int32_t width, height;
};

// The size of a picture shown shown_width x shown_height with its longer
// side at most `longest_side`: its shape kept, never larger than shown.
ThumbnailSize thumbnail_size(int32_t shown_width, int32_t shown_height, int32_t longest_side);

// Whether all `count` pixels show one colour; different entries of the
// same colour count as one. `palette` is 256 RGB entries of 8-bit levels.
bool frame_is_one_colour(const uint8_t* pixels, int64_t count, const uint8_t* palette);

// The frame's colours scaled to `size`: each thumbnail pixel is the mean of
// the frame area it covers.
Picture thumbnail_picture(const uint8_t* pixels, int32_t width, int32_t height, const uint8_t* palette,
                          ThumbnailSize size);

// The picture as an RGB PNG; false with a one-line reason.
bool thumbnail_write_png(std::FILE* file, const Picture& picture, std::string* error);
