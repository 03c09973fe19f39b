// SPDX-License-Identifier: MIT
// Whether SDL's video driver can show a window to anyone.
#pragma once

// With SDL's video up: false when the driver in use has no display behind it
// (SDL falls back to its offscreen driver when no window system answers)
// and the user did not ask for that driver by SDL_VIDEODRIVER. Headless
// runs name their driver, so they keep working.
bool sdl_video_driver_shows_windows();
