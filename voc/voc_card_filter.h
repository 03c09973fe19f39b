// SPDX-License-Identifier: MIT
// The sound a Sound Blaster itself gave, as a choice ahead of the clean
// resampler: its converter held each sample until the next, and a second
// order low-pass at the card's output smoothed the steps. The model runs at
// a multiple of the output rate, so the held steps keep their timing.
#pragma once
#include <cstdint>

#include "voc/voc_format.h"
#include "voc/voc_rate_clock.h"

enum VocCardFilter : uint8_t { VOC_CARD_NONE, VOC_CARD_SB1, VOC_CARD_SB2, VOC_CARD_SBPRO };

// The names TRELK_SB_FILTER takes: none, sb1, sb2, sbpro. False for others.
bool voc_card_filter_from_name(const char* name, VocCardFilter& filter);
// 0 for VOC_CARD_NONE.
uint32_t voc_card_filter_cutoff_hz(VocCardFilter filter);

// The model's rate is this many times the output rate.
constexpr uint32_t VOC_CARD_OVERSAMPLING = 4;

struct VocCardModel {
    VocCardFilter filter;
    VocRateClock clock;  // at the model's rate
    // Butterworth low-pass as a biquad, with its state per channel.
    double b0, b1, b2, a1, a2;
    double state[2][2];
    float value[2];  // the sample being held
    uint64_t frames_left;
};

void voc_card_begin(VocCardModel& model, VocCardFilter filter, uint32_t out_rate_hz);
uint32_t voc_card_rate_hz(const VocCardModel& model);
// Holds `value` (a stereo frame) for one input frame at `rate`.
void voc_card_hold(VocCardModel& model, const float* value, VocRate rate);
// Writes up to `capacity` filtered stereo frames of the held value; returns
// how many. 0 once the held frame's time is used up.
int32_t voc_card_render(VocCardModel& model, float* out, int32_t capacity);
