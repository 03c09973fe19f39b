// SPDX-License-Identifier: MIT
// The SDL2 window behind the display.
#pragma once
#include <cstdint>

#include "platform/display/frame_scale.h"

// Sets every SDL hint the stand-in PC relies on and brings SDL's video up
// (without a window), to stay up until the next call. SDL's hints are not
// safe to change while another of its threads (the audio device's) may read
// them, and bringing video up adds hints of its own; so this is called on the
// main thread before any audio starts. Without it a window brings video up
// and takes it down itself.
void sdl_window_start_host();
// Lets SDL's video go again, once no other SDL thread runs.
void sdl_window_stop_host();

// False when no window can be had (no video driver, no display).
bool sdl_window_open(const char* title, bool fullscreen);
void sdl_window_close();
// Shows a 320 x 200 picture at 4:3. `before`, when not null, is the picture
// the window was last given: only what differs from it is drawn again, where
// the window still holds it.
void sdl_window_show(FrameSource picture, const FrameSource* before);
void sdl_window_toggle_fullscreen();
bool sdl_window_is_fullscreen();
// The BIOS shift-flag byte from SDL's modifier state.
uint8_t sdl_window_shift_flags();

struct SdlWindowEvents {
    bool quit_asked;    // Escape or the window's close button
    bool needs_redraw;  // exposed, resized or switched between full-screen and window
};
// Handles waiting events; key presses go to the keyboard buffer.
SdlWindowEvents sdl_window_pump();

// Whether events come from a window system (SDL's dummy driver has none of
// its own).
bool sdl_window_has_events();
