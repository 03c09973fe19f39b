// SPDX-License-Identifier: MIT
#include "voc/detail/voc_resample_output.h"

#include <algorithm>
#include <cmath>

namespace {

// Carries a run's float frames into the caller's 16-bit output through a ring queue.
// voc_resample_emit drops the lead-in, keeps a closed run's frames past its end as the fade,
// blends that fade into the next run and queues the result; voc_resample_hand_out later converts
// and releases it. The ring leaves the room check to its callers, so at most
// voc_resample_queue_room frames may go in at once.
void queue_push(VocResampler& r, float left, float right) {
    int32_t at = r.queue_start + r.queue_count;
    if (at >= VOC_RESAMPLE_QUEUE_FRAMES) at -= VOC_RESAMPLE_QUEUE_FRAMES;
    r.queue[2 * at] = left;
    r.queue[2 * at + 1] = right;
    ++r.queue_count;
}

// Clamping comes before the cast, so a resampler overshoot past full scale sticks at the limit and
// does not wrap to the other sign.
int16_t to_sample(float value) {
    return static_cast<int16_t>(std::lrint(std::clamp(value * VOC_RESAMPLE_FULL_SCALE, -32768.0f, 32767.0f)));
}

}  // namespace

// A closed run's length is fixed, since the clock then counts for the next run. For an open run
// with the clock at 500 and base 480 the limit is 20; the comparison keeps the unsigned
// subtraction from wrapping.
uint64_t voc_resample_run_limit(const VocResampler& r) {
    if (r.run.closed) return r.run.wanted;
    const uint64_t frames = voc_clock_frames(r.clock);
    return frames > r.run.base ? frames - r.run.base : 0;
}

int32_t voc_resample_queue_room(const VocResampler& r) {
    return VOC_RESAMPLE_QUEUE_FRAMES - r.queue_count;
}

int32_t voc_resample_hand_out(VocResampler& r, int16_t* out, int32_t capacity) {
    const int32_t count = std::min(capacity, r.queue_count);
    for (int32_t i = 0; i < count; ++i) {
        int32_t at = r.queue_start + i;
        if (at >= VOC_RESAMPLE_QUEUE_FRAMES) at -= VOC_RESAMPLE_QUEUE_FRAMES;
        out[2 * i] = to_sample(r.queue[2 * at]);
        out[2 * i + 1] = to_sample(r.queue[2 * at + 1]);
    }
    r.queue_start = (r.queue_start + count) % VOC_RESAMPLE_QUEUE_FRAMES;
    r.queue_count -= count;
    r.written_total += static_cast<uint64_t>(count);
    return count;
}

void voc_resample_emit(VocResampler& r, const float* frames, int32_t count) {
    // The clock does not move while the frames are taken.
    const uint64_t limit = voc_resample_run_limit(r);
    for (int32_t i = 0; i < count; ++i) {
        float left = frames[2 * i];
        float right = frames[2 * i + 1];
        // Dropped before anything is counted, so lead-in output uses up neither the run's limit
        // nor the fade.
        if (r.run.skip > 0) {
            --r.run.skip;
            continue;
        }
        if (r.run.written >= limit) {
            if (r.run.closed && r.run.capture_fade && r.fade_frames < VOC_RESAMPLE_FADE_FRAMES) {
                r.fade[2 * r.fade_frames] = left;
                r.fade[2 * r.fade_frames + 1] = right;
                ++r.fade_frames;
            }
            continue;
        }
        // A run that is still to fill the fade with its own tail must not blend from it.
        if (!r.run.closed || !r.run.capture_fade) {
            // The half-frame offset centres the weights: over 64 frames w goes from about 0.00015
            // to 0.99985. A shorter tail gives a shorter fade.
            if (r.fade_used < r.fade_frames) {
                // Raised cosine from the old run to the new.
                const float w = 0.5f - 0.5f * std::cos(static_cast<float>(M_PI) *
                                                       (static_cast<float>(r.fade_used) + 0.5f) /
                                                       static_cast<float>(r.fade_frames));
                left = r.fade[2 * r.fade_used] * (1 - w) + left * w;
                right = r.fade[2 * r.fade_used + 1] * (1 - w) + right * w;
                ++r.fade_used;
            }
        }
        queue_push(r, left, right);
        ++r.run.written;
    }
}
