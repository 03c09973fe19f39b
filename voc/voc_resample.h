// Resampling of VOC sound to one output rate: linear interpolation with an
// exact rational clock, so that a file at the output rate passes unchanged
// and a time constant's odd rate drifts by nothing over any length.
#pragma once
#include <cstdint>

#include "voc/voc_format.h"

struct VocResampler {
    uint32_t out_rate_hz;
    bool have_current;
    int16_t current[2];  // the input frame now being spanned, as stereo
    VocRate current_rate;
    // Time of the next output frame after the start of `current`, in units of
    // 1 / (current_rate.num * out_rate_hz) s: an output frame is num units
    // long, an input frame den * out_rate_hz units.
    uint64_t time;
};

void voc_resample_begin(VocResampler& resampler, uint32_t out_rate_hz);
// Takes input frames (1 or 2 channels at `rate`; `in` null repeats the last
// frame, for silence) while the stereo output has room. Returns the frames
// written and sets `consumed` to the input frames taken.
int32_t voc_resample(VocResampler& resampler, const int16_t* in, int32_t in_frames, uint8_t channels, VocRate rate,
                     int16_t* out, int32_t out_capacity, int32_t& consumed);
// Output frames still to come from the input frame being spanned: where the
// output stands once all input so far has played.
int32_t voc_resample_pending(const VocResampler& resampler);
// Plays out the last input frame's time. Returns the frames written; call
// again while it fills the whole output.
int32_t voc_resample_finish(VocResampler& resampler, int16_t* out, int32_t out_capacity);
