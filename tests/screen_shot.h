// SPDX-License-Identifier: MIT
// The X screen as ImageMagick's import saves it (binary PPM), and the box
// that a picture on black covers in it: what the window tests look at.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c);

struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Rgb at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// False unless the file is a whole 8-bit P6 image.
bool read_ppm(const std::string& path, Shot* shot);

struct Box {
    int left = 0, top = 0, width = 0, height = 0;
};

// The smallest box around everything that is not black; empty when all is.
Box picture_box(const Shot& shot);
