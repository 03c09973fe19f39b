// SPDX-License-Identifier: MIT
// The display that shows the emulated VGA: an SDL2 window, or a headless
// stand-in that only records what it would show. The stand-in PC (pc.cpp)
// decides when it opens, handles its events and shows a picture.
#pragma once
#include <cstdint>

enum DisplayBackend : uint8_t { DISPLAY_WINDOW, DISPLAY_HEADLESS };

// Chosen before the display opens. Unless chosen, it is the window, or the
// headless display when TRELK_DISPLAY=headless is set at the time it opens.
void display_select_backend(DisplayBackend backend);
DisplayBackend display_backend();

// Window title (copied); "TRELK" unless set.
void display_set_title(const char* title);
// Whether the next window opens full-screen (the default) or in a window;
// F11 and Alt+Enter switch an open window between the two.
void display_set_fullscreen(bool fullscreen);
bool display_is_fullscreen();

// Brings the host's display system up, without a window, with the settings
// it must have before any other thread of its library (the audio device's)
// starts; called on the main thread before any sound.
void display_prepare_host();
// Closes the display and lets the host's display system go.
void display_release_host();

// False when no window can be had; the display then stays closed.
bool display_open();
void display_close();
bool display_is_open();
// Closed, with the backend, title and full-screen choice at their defaults.
void display_reset();

struct DisplayEvents {
    bool quit_asked;  // Escape, or the window was closed
};
// Handles what the window has had since the last call: keys go to the
// keyboard buffer, exposures and resizes make the picture due again.
DisplayEvents display_handle_events();

// Whether the next retrace has something to show: display memory or colours
// changed since the last showing, or the window needs its picture again.
bool display_picture_due();
// The BIOS shift-flag byte of the window's modifier keys; 0 without a window.
uint8_t display_shift_flags();
// Shows display memory through the DAC at retrace `retrace` when it is due.
void display_show(int64_t retrace);

// Whether events can come from outside the program: an open window on a
// real window system (SDL's dummy driver and the headless display have none).
bool display_has_events();
