// SPDX-License-Identifier: MIT
// Playing an FLI file on the display, paced by the file's speed.
#pragma once
#include <cstdint>

#include "anim/errors.h"
#include "pcsvc/clock_units.h"

// Nonzero to go on, 0 to stop.
using StopTest = int16_t (*)(int16_t frame_number, int16_t frame_count, int16_t pass_count);

// speed < 0 uses the file's own speed.
ErrCode anim_play_until(const char* name, int16_t speed, StopTest stop_test);
ErrCode anim_play_once(const char* name);
int16_t play_once_test(int16_t frame_number, int16_t frame_count, int16_t pass_count);
