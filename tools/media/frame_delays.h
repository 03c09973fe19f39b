// SPDX-License-Identifier: MIT
// How long FLI and FLC frames stay on screen, as GIF delays.
#pragma once
#include <cstdint>

// Hundredths of a second that frame `index` (0 for the first) is shown when
// the file plays at `speed`. The player waits speed x 65 clock units of
// 256 / 1,193,182 s (speed 0 or a negative speed means no wait). Each delay
// is the rounded end time of the frame minus the rounded end time of the one
// before, so rounding errors do not add up: any run of frames lasts the true
// time to within half a hundredth.
uint16_t frame_delay_cs(int16_t speed, int32_t index);

// The same for an FLC file's speed in milliseconds.
uint16_t frame_delay_cs_ms(int32_t speed_ms, int32_t index);

// The same for `fps` frames a second.
uint16_t frame_delay_cs_fps(double fps, int32_t index);

// Seconds one frame waits at `speed` (about 13.95 ms a step).
double speed_frame_seconds(int32_t speed);
