// SPDX-License-Identifier: MIT
// Play times and sizes as people read them.
#pragma once
#include <string>

constexpr double SECONDS_PER_DAY = 86400.0;

// "12.3456 s" with `decimals` places up to a day; beyond it "more than N
// days", since a count of seconds that long says nothing to a reader (a
// file of nested repeats can play for longer than the universe has existed).
std::string duration_text(double seconds, int decimals);

// "812 bytes", "3.4 MB", "4.2 GB" (powers of 1,000).
std::string size_text(double bytes);
