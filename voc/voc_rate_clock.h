// SPDX-License-Identifier: MIT
// The exact output-frame clock of a resampled voice: output frame k falls at
// k / out_rate s, input frames last den / num s each at the rate of their
// block. The clock counts how many output frames have begun by the end of the
// input taken so far, over any number of rate changes, without drift.
#pragma once
#include <cstdint>

#include "voc/voc_format.h"

struct VocRateClock {
    uint32_t out_rate_hz;
    VocRate rate;  // of the input now being counted; den 0 before the first
    // Time from the start of the current rate's run to the first output frame
    // in it, in units of 1 / (rate.num * out_rate_hz) s. One output frame is
    // rate.num units long, one input frame rate.den * out_rate_hz units.
    uint64_t lead;
    uint64_t in_frames;      // input frames taken at the current rate
    uint64_t frames_before;  // output frames of the runs at earlier rates
};

void voc_clock_begin(VocRateClock& clock, uint32_t out_rate_hz);
// Starts a run at `rate` where the input so far ends. A rate equal to the
// current one changes nothing.
void voc_clock_set_rate(VocRateClock& clock, VocRate rate);
void voc_clock_advance(VocRateClock& clock, uint64_t in_frames);
// Output frames that begin before the end of the input taken so far.
uint64_t voc_clock_frames(const VocRateClock& clock);
