// SPDX-License-Identifier: MIT
#include "tools/media/picture.h"

#include <cstring>

void picture_fill_rgb(Picture* picture) {
    // The count comes from indices, not width and height, so a picture without entries ends with
    // empty rgb.
    const size_t pixel_count = picture->indices.size();
    picture->rgb.resize(pixel_count * 3);
    for (size_t i = 0; i < pixel_count; ++i)
        std::memcpy(&picture->rgb[3 * i], &picture->palette[3 * size_t{picture->indices[i]}], 3);
}
