// SPDX-License-Identifier: MIT
#include "tests/screen_shot.h"

#include <algorithm>
#include <fstream>

// Loads a binary PPM into a Shot, then scans its pixels for the box that the non-black ones cover.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

bool read_ppm(const std::string& path, Shot* shot) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int max_value = 0;
    file >> magic >> shot->width >> shot->height >> max_value;
    // Extraction stops before the single whitespace byte that ends the header; left unread, it
    // would shift every colour by one byte.
    file.get();
    if (magic != "P6" || max_value != 255 || shot->width <= 0 || shot->height <= 0) return false;
    shot->rgb.resize(static_cast<size_t>(shot->width) * shot->height * 3);
    file.read(reinterpret_cast<char*>(shot->rgb.data()), static_cast<std::streamsize>(shot->rgb.size()));
    // A short read sets the fail state, so a truncated file gives false with shot already changed.
    return static_cast<bool>(file);
}

Box picture_box(const Shot& shot) {
    int left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (shot.at(x, y) == Rgb{0, 0, 0}) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // Both edges are inclusive: columns 3 to 5 give width 3.
    return right < 0 ? Box{} : Box{left, top, right - left + 1, bottom - top + 1};
}
