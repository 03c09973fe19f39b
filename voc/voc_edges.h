// SPDX-License-Identifier: MIT
// The voice's edges: the short rise from the middle to its first frame
// before the sound, and the fall back to the middle after its last frame,
// so a voice neither starts nor ends with a step (a click). The native
// driver and the web page both shape their output with these.
#pragma once

#include <cstdint>

// Length of the rise before the first frame.
constexpr uint32_t VOC_RISE_MS = 2;

// Frames in the rise at `rate_hz`, rounded down.
int32_t voc_rise_frames(uint32_t rate_hz);

// `count` stereo frames into `out` (2 * count samples) rising on a raised
// cosine from near the middle to just below `first_frame_lr`, the sound's
// first stereo frame, which follows them.
void voc_rise(const int16_t* first_frame_lr, int32_t count, int16_t* out);

// One frame's step of the fall to the middle: full scale reaches 0 in 128
// frames, and 0 stays 0.
int16_t voc_fall_step(int16_t level);
