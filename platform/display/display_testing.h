// SPDX-License-Identifier: MIT
// What the display has shown, for tests and measurements.
#pragma once
#include <cstdint>

// Since the display last opened: the number of showings, the retrace of the
// last one, and its 320 x 200 pixels as 0x00RRGGBB (all black before the
// first).
int32_t display_shown_count();
int64_t display_last_shown_retrace();
const uint32_t* display_last_shown_pixels();

// Called with the pixels of every picture the window is given; null removes it.
void display_watch_window(void (*watcher)(const uint32_t* pixels));
