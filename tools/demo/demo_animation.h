// SPDX-License-Identifier: MIT
// The bundled demo's animation: rings of colour turning by palette cycling,
// balls moving over them and a pulsing title, one seamless loop.
#pragma once
#include <cstdint>

#include "anim/errors.h"
#include "anim/screen.h"
#include "pcsvc/file_services.h"

constexpr int32_t DEMO_FRAMES = 64;
// 4 x 65 clock units, about 56 ms a frame: one pass lasts about 3.6 s.
constexpr int16_t DEMO_SPEED = 4;

// Draws frame `index` (0 to DEMO_FRAMES - 1) into a 320 x 200 Screen, image
// and colour map. Frame DEMO_FRAMES would equal frame 0, so the ring frame
// closes the loop without a jump.
void demo_draw_frame(int32_t index, Screen* screen);

// How long one pass of the loop plays.
double demo_pass_seconds();

// Writes the whole animation, ring frame included, to an empty file open
// for reading and writing; the handle stays open.
ErrCode demo_write_animation(FileHandle handle);
