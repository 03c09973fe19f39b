// The SDL2 window behind the display; used by display.cpp only.
#pragma once
#include <cstdint>

// False when no window can be had (no video driver, no display).
bool sdl_window_open(const char* title, bool fullscreen);
void sdl_window_close();
// Shows 320 x 200 pixels of 0x00RRGGBB at 4:3.
void sdl_window_show(const uint32_t* pixels);
void sdl_window_toggle_fullscreen();
bool sdl_window_is_fullscreen();

struct SdlWindowEvents {
    bool quit_asked;    // Escape or the window's close button
    bool needs_redraw;  // exposed, resized or switched between full-screen and window
};
// Handles waiting events; key presses go to the keyboard buffer.
SdlWindowEvents sdl_window_pump();
// The BIOS shift-flag byte from SDL's modifier state.
uint8_t sdl_window_shift_flags();
