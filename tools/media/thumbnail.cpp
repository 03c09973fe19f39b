// SPDX-License-Identifier: MIT
#include "tools/media/thumbnail.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "tools/media/picture_fit.h"
#include "tools/media/png_io.h"

// Turns a palette frame into a small RGB picture and writes it as PNG. The size comes first: the
// bounding square is never larger than the source's longest side, so 320 x 240 with a limit of 128
// becomes 128 x 96, while 64 x 48 keeps its size. thumbnail_picture then scales the pixels to that
// size, and thumbnail_write_png streams the result row by row. frame_is_one_colour stands apart
// and needs only the pixels and palette.
ThumbnailSize thumbnail_size(int32_t shown_width, int32_t shown_height, int32_t longest_side) {
    const int32_t longest = std::min(longest_side, std::max(shown_width, shown_height));
    const FitPlacement place = fit_placement(shown_width, shown_height, longest, longest);
    return {place.width, place.height};
}

bool frame_is_one_colour(const uint8_t* pixels, int64_t count, const uint8_t* palette) {
    if (count <= 0) return true;
    // Entries that show the first pixel's colour; most frames differ early.
    std::array<bool, 256> same{};
    // Colours are compared, not entry numbers: if entries 3 and 7 are both black, a frame mixing
    // them counts as one colour. The palette must hold all 256 entries.
    for (int i = 0; i < 256; ++i) same[i] = std::memcmp(&palette[3 * i], &palette[3 * pixels[0]], 3) == 0;
    for (int64_t i = 0; i < count; ++i) {
        if (!same[pixels[i]]) return false;
    }
    return true;
}

Picture thumbnail_picture(const uint8_t* pixels, int32_t width, int32_t height, const uint8_t* palette,
                          ThumbnailSize size) {
    Picture picture;
    picture.width = size.width;
    picture.height = size.height;
    // Sized before the scaler is made, which keeps a pointer into this storage.
    picture.rgb.resize(static_cast<size_t>(size.width) * size.height * 3);
    // One row of colours at a time: a large frame is never held as RGB.
    AreaScaler scaler(width, height, size.width, size.height, {0, 0, size.width, size.height},
                      picture.rgb.data(), size.width * 3);
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3);
    // add_row takes no row number, so the rows must go in from first_row() on, in order and
    // without gaps.
    for (int32_t y = scaler.first_row(); y < scaler.end_row(); ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) std::memcpy(&rgb[3 * size_t(x)], &palette[3 * size_t{row[x]}], 3);
        scaler.add_row(rgb.data());
    }
    return picture;
}

bool thumbnail_write_png(std::FILE* file, const Picture& picture, std::string* error) {
    // File managers ask for many at once and keep them in a cache: speed before size.
    PngRowWriter png(file, picture.width, picture.height, PngKind::RGB, nullptr, PngCompression::FAST);
    const size_t row_bytes = static_cast<size_t>(picture.width) * 3;
    bool written = true;
    for (int32_t y = 0; y < picture.height && written; ++y)
        written = png.write_row(&picture.rgb[static_cast<size_t>(y) * row_bytes]);
    // finish is skipped after a failed row, and the message is copied out while the writer still
    // exists.
    if (!written || !png.finish()) return *error = png.error(), false;
    return true;
}
