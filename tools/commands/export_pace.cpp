// SPDX-License-Identifier: MIT
#include "tools/commands/export_pace.h"

#include "tools/commands/command_numbers.h"

namespace {

constexpr double FPS_MIN = 0.001, FPS_MAX = 1000;
// FLI steps: the most a signed speed field holds.
constexpr long SPEED_MAX = 32767;

}  // namespace

bool export_pace_read(const std::string& option, const std::string& value, VideoPace& pace) {
    if (option == "--speed") {
        long speed = 0;
        if (!command_whole(value, 1, SPEED_MAX, &speed)) return false;
        pace.speed = static_cast<int32_t>(speed);
        return true;
    }
    return command_decimal(value, FPS_MIN, FPS_MAX, &pace.fps);
}
