// SPDX-License-Identifier: MIT
#include "tools/commands/command_numbers.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

// Reads numbers from argument text and accepts one only when the whole text is used and the value
// lies in the caller's range. command_whole and command_decimal do the parsing; command_above_zero
// and command_size build on them. The outputs are written only on success, so a caller's default
// survives a false.
bool command_whole(const std::string& text, long low, long high, long* value) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // For "12x" parsing stops at the x, so *end is not the terminator and the text is refused.
    // Empty text needs its own test: there *end is the terminator and the parsed value is 0, which
    // could lie in range.
    if (text.empty() || *end != '\0' || errno != 0 || parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

bool command_decimal(const std::string& text, double low, double high, double* value) {
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // NaN fails both comparisons.
    if (text.empty() || *end != '\0' || !(parsed >= low && parsed <= high)) return false;
    *value = parsed;
    return true;
}

bool command_above_zero(const std::string& text, double high, double* value) {
    // denorm_min is the smallest double above 0, so using it as the inclusive low end shuts out 0
    // and negative numbers but no positive value.
    return command_decimal(text, std::numeric_limits<double>::denorm_min(), high, value);
}

bool command_size(const std::string& text, long side_max, int32_t* width, int32_t* height) {
    const size_t cross = text.find_first_of("xX");
    long w = 0, h = 0;
    // Splits at the first x: "640x480" gives "640" and "480". In "640x480x2" the second part is
    // "480x2", which command_whole refuses, and a missing side is empty text, refused as well.
    if (cross == std::string::npos || !command_whole(text.substr(0, cross), 1, side_max, &w) ||
        !command_whole(text.substr(cross + 1), 1, side_max, &h)) {
        return false;
    }
    *width = static_cast<int32_t>(w), *height = static_cast<int32_t>(h);
    // Both sides are read into locals first, so a bad height does not leave a new width behind.
    return true;
}
