// SPDX-License-Identifier: MIT
#include "voc/voc_edges.h"

#include <cmath>

int32_t voc_rise_frames(uint32_t rate_hz) {
    return static_cast<int32_t>(static_cast<uint64_t>(rate_hz) * VOC_RISE_MS / 1000);
}

void voc_rise(const int16_t* first_frame_lr, int32_t count, int16_t* out) {
    for (int32_t i = 0; i < count; ++i) {
        // Neither end point is among the weights: the last reaches the first
        // frame itself, which comes next.
        const double w = 0.5 - 0.5 * std::cos(M_PI * (i + 1) / (count + 1));
        out[2 * i] = static_cast<int16_t>(std::lround(first_frame_lr[0] * w));
        out[2 * i + 1] = static_cast<int16_t>(std::lround(first_frame_lr[1] * w));
    }
}

int16_t voc_fall_step(int16_t level) {
    constexpr int32_t STEP = 256;
    if (level > STEP) return static_cast<int16_t>(level - STEP);
    if (level < -STEP) return static_cast<int16_t>(level + STEP);
    return 0;
}
