// SPDX-License-Identifier: MIT
// The longest sound or video a command writes when the user gave no bound.
#pragma once
#include <string>

// No real animation or voice lasts a day; a longer output comes from a file
// of nested repeats or a hostile header, and is written only when asked for.
constexpr double OUTPUT_UNBOUNDED_SECONDS_MAX = 24 * 3600.0;

// "WHAT lasts more than N days, more than the 24 hours COMMAND writes unless
// BOUNDS bounds it".
std::string output_too_long_text(const std::string& what, double seconds, const std::string& command,
                                 const std::string& bounds);
