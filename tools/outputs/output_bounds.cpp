// SPDX-License-Identifier: MIT
#include "tools/outputs/output_bounds.h"

#include "tools/listing/readable_text.h"

// Builds the message that refuses an overlong output; its limit comes from the constant, where
// 86400 seconds / 3600 gives 24 hours.
std::string output_too_long_text(const std::string& what, double seconds, const std::string& command,
                                 const std::string& bounds) {
    return what + " lasts " + duration_text(seconds, 1) + ", more than the " +
           std::to_string(static_cast<int>(OUTPUT_UNBOUNDED_SECONDS_MAX / 3600)) + " hours " + command +
           " writes unless " + bounds + " bounds it";
}
