// SPDX-License-Identifier: MIT
// Resampling of VOC sound to one output rate with libsoxr, timed by the
// exact rate clock: the total length is the sound's duration rounded up to
// whole output frames, and every run of one rate begins on the output frame
// the clock gives it. A run at the output rate passes unchanged.
//
// Each run has its own resampler. It starts with a lead-in of the sound just
// before it (whose output is dropped), and when the next run begins, the old
// one plays on into the start of the new sound and fades into the new run:
// a rate change is neither a step nor a click.
#pragma once
#include <cstdint>

#include "voc/voc_card_filter.h"
#include "voc/voc_format.h"
#include "voc/voc_rate_clock.h"

struct soxr;

// Output frames over which one run fades into the next.
constexpr int32_t VOC_RESAMPLE_FADE_FRAMES = 64;
// Frames handed to soxr, or taken from it, in one go.
constexpr int32_t VOC_RESAMPLE_CHUNK_FRAMES = 256;
// Resampled frames waiting for room in the caller's output.
constexpr int32_t VOC_RESAMPLE_QUEUE_FRAMES = 1024;
// Input frames kept for the next run's lead-in, the lead-in's longest
// length, and the frames of the next sound a closed run plays on into.
constexpr int32_t VOC_RESAMPLE_HISTORY_FRAMES = 1024;
constexpr int32_t VOC_RESAMPLE_LEAD_IN_MAX = 1024;
constexpr int32_t VOC_RESAMPLE_EXTENSION_FRAMES = 256;

enum VocRunKind : uint8_t {
    VOC_RUN_NONE,
    VOC_RUN_PASS,  // input at the output rate, passed unchanged
    VOC_RUN_SOXR,
    VOC_RUN_HOLD,  // soxr could not be had: the level held for the run's time
};

struct VocResampleRun {
    VocRunKind kind;
    soxr* resampler;
    VocRate rate;
    uint64_t base;        // output frames before the run
    uint64_t written;     // output frames of the run, lead-in dropped
    uint64_t skip;        // output of the lead-in still to drop
    int32_t lead_in_fed;  // of the resampler's lead_in
    int32_t lead_in_frames;
    bool closed;
    uint64_t wanted;        // once closed: all the run's frames
    int32_t extension_fed;  // of the resampler's extension
    int32_t hold_left;      // then frames of the extension's last level to feed
    bool input_ended;       // soxr has been told the input is over
    bool exhausted;         // and has given all it had
    bool capture_fade;      // frames past the end go to the fade
};

struct VocResampler {
    uint32_t out_rate_hz;
    VocRateClock clock;
    VocResampleRun run;
    bool have_level;
    float level[2];                                  // the last input frame, full scale 1
    float history[2 * VOC_RESAMPLE_HISTORY_FRAMES];  // the last input frames, a ring
    int32_t history_frames;
    int32_t history_next;
    float lead_in[2 * VOC_RESAMPLE_LEAD_IN_MAX];
    float extension[2 * VOC_RESAMPLE_EXTENSION_FRAMES];
    int32_t extension_frames;
    VocRate last_rate;  // of the run before the current one
    // The closed run played on past its end, faded out under the next run.
    float fade[2 * VOC_RESAMPLE_FADE_FRAMES];
    int32_t fade_frames;
    int32_t fade_used;
    float queue[2 * VOC_RESAMPLE_QUEUE_FRAMES];
    int32_t queue_start;
    int32_t queue_count;
    uint64_t written_total;  // frames handed to the caller
    bool card_on;
    VocCardModel card;
    // Input of the current call as floats; in card mode the model's frames
    // not yet taken by the resampler.
    float scratch[2 * VOC_RESAMPLE_CHUNK_FRAMES];
    int32_t scratch_start;
    int32_t scratch_count;
};

// `card` VOC_CARD_NONE gives the clean sound.
void voc_resample_begin(VocResampler& resampler, uint32_t out_rate_hz, VocCardFilter card = VOC_CARD_NONE);
// Releases what a resampler not finished to its end holds (finishing
// releases it too); after this only voc_resample_begin.
void voc_resample_end(VocResampler& resampler);
// Takes input frames (1 or 2 channels at `rate`; `in` null repeats the last
// frame, for silence) while the stereo output has room. Returns the frames
// written and sets `consumed` to the input frames taken.
int32_t voc_resample(VocResampler& resampler, const int16_t* in, int32_t in_frames, uint8_t channels,
                     VocRate rate, int16_t* out, int32_t out_capacity, int32_t& consumed);
// Output frames still to come from the input so far: where the output stands
// once all input so far has played.
int32_t voc_resample_pending(const VocResampler& resampler);
// Plays out the input's last frames. Returns the frames written; call again
// while it fills the whole output.
int32_t voc_resample_finish(VocResampler& resampler, int16_t* out, int32_t out_capacity);
