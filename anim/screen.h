// SPDX-License-Identifier: MIT
// A 256-colour pixel area with its own colour map of 6-bit levels.
#pragma once
#include <cstdint>

struct Screen {
    int16_t aux0;
    int16_t aux1;
    int16_t width;
    int16_t height;
    int16_t bytes_per_row;
    uint8_t* pixels;
    uint8_t* color_map;  // 768 bytes: red, green, blue of entry i at 3 * i
    int32_t pixel_count;
    void* pixel_block;  // null for display_screen
};

// The Screen over the mode 13h display memory, and its colour map.
extern Screen display_screen;
extern uint8_t display_color_map[768];

// Null when memory runs out, with nothing left allocated.
Screen* screen_alloc(int16_t aux0, int16_t aux1, int16_t width, int16_t height);
Screen* screen_alloc_full();
void screen_free(Screen* screen);
void screen_copy(const Screen* source, Screen* destination);
void screen_clear(Screen* screen);
