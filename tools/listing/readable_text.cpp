// SPDX-License-Identifier: MIT
#include "tools/listing/readable_text.h"

#include <cmath>
#include <cstdio>

// Turns a play time or a byte count into a short phrase; each function formats into a local buffer
// and returns a copy.
std::string duration_text(double seconds, int decimals) {
    char text[64];
    // Written as a negation so that a NaN also ends here and not in floor; exactly 86400 still
    // prints as seconds.
    if (!(seconds > SECONDS_PER_DAY)) {
        std::snprintf(text, sizeof text, "%.*f s", decimals, seconds);
        return text;
    }
    const double days = std::floor(seconds / SECONDS_PER_DAY);
    // Whole days while they print as a plain number, three figures beyond.
    if (days < 1e15) {
        std::snprintf(text, sizeof text, "more than %.0f day%s", days, days == 1 ? "" : "s");
    } else {
        std::snprintf(text, sizeof text, "more than %.3g days", days);
    }
    return text;
}

std::string size_text(double bytes) {
    static constexpr const char* UNITS[] = {"kB", "MB", "GB", "TB"};
    char text[64];
    if (bytes < 1000) {
        std::snprintf(text, sizeof text, "%.0f bytes", bytes);
        return text;
    }
    int unit = 0;
    // TB is the last unit, however large the rest: 3,400,000 becomes 3400, then 3.4 with unit 1,
    // "3.4 MB".
    for (bytes /= 1000; bytes >= 1000 && unit < 3; ++unit) bytes /= 1000;
    std::snprintf(text, sizeof text, "%.1f %s", bytes, UNITS[unit]);
    return text;
}
