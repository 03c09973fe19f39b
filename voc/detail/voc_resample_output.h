// SPDX-License-Identifier: MIT
// The resampler's output side: the frames a run makes go through here on
// their way to the caller. The lead-in's output is dropped, the fade of the
// run before is mixed in, and what a closed run makes past its end is kept
// for the fade into the next; the queue holds the frames until the caller
// has room for them.
#pragma once
#include <cstdint>

#include "voc/voc_resample.h"

// Input and output levels are floats of this full scale.
constexpr float VOC_RESAMPLE_FULL_SCALE = 32768.0f;

// Output frames the open or closed run may have handed out so far.
uint64_t voc_resample_run_limit(const VocResampler& r);
int32_t voc_resample_queue_room(const VocResampler& r);
// Takes `count` stereo frames of the run, in order; the queue has room for them.
void voc_resample_emit(VocResampler& r, const float* frames, int32_t count);
// Moves up to `capacity` queued frames to `out` as 16-bit samples. Returns
// the frames moved.
int32_t voc_resample_hand_out(VocResampler& r, int16_t* out, int32_t capacity);
