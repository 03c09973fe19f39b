// SPDX-License-Identifier: MIT
#include "platform/display/sdl_video_driver.h"

#include <SDL.h>

namespace {

// SDL's drivers that draw into memory or nowhere.
constexpr const char* HEADLESS_DRIVERS[] = {"offscreen", "dummy", "evdev"};

}  // namespace

bool sdl_video_driver_shows_windows() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) return false;
    // The variable, or the hint of the same name a program may set.
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (asked != nullptr && asked[0] != '\0') return true;
    for (const char* headless : HEADLESS_DRIVERS) {
        if (SDL_strcasecmp(driver, headless) == 0) return false;
    }
    return true;
}
