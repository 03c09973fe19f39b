// The display that shows the emulated VGA: an SDL2 window, or a headless
// stand-in that only records what it would show.
//
// Everything happens on the main flow. clock_read, wait_retrace_start and
// video_set_mode give the display its turn: it handles the window's events
// and, at each emulated vertical retrace, shows vga_memory through the DAC if
// either changed since the last showing. A frame written between two such
// calls therefore appears whole at the first retrace after it.
#pragma once
#include <cstdint>

enum DisplayBackend : uint8_t { DISPLAY_WINDOW, DISPLAY_HEADLESS };

// Chosen before video_set_mode(0x13) opens the display. The default is the
// window, or the headless display when TRELK_DISPLAY=headless is set.
void display_select_backend(DisplayBackend backend);
DisplayBackend display_backend();

// Called from the event handling when the user asks the run to end (Escape,
// or closing the window). Null removes it.
void display_set_quit_handler(void (*handler)());

// Window title (copied); "TRELK" unless set.
void display_set_title(const char* title);
// Whether the next window opens full-screen (the default) or in a window;
// F11 and Alt+Enter switch an open window between the two.
void display_set_fullscreen(bool fullscreen);
bool display_is_fullscreen();
bool display_is_open();

// Gives the display its turn outside the calls above (e.g. while a program
// idles in text mode); does nothing while no display is open.
void display_service();

// What has been shown since the display last opened: the number of showings,
// the retrace of the last one, and its 320 x 200 pixels as 0x00RRGGBB (all
// black before the first).
int32_t display_shown_count();
int64_t display_last_shown_retrace();
const uint32_t* display_last_shown_pixels();
