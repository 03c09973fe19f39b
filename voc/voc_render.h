// SPDX-License-Identifier: MIT
// A voice as the driver plays it, pulled a stretch at a time: the VOC
// stream's pieces resampled to the output rate (through the card's filter
// when one is chosen), with the 2 ms rise before the first frame and, when
// asked for, the fall to the middle after the last. Every program that
// plays or writes a voice takes its sound from here, so they all give the
// same frames. Nothing is allocated per call.
#pragma once
#include <cstdint>

#include "voc/voc_card_filter.h"
#include "voc/voc_resample.h"
#include "voc/voc_stream.h"

// Decoded samples taken from the stream in one piece.
constexpr int32_t VOC_RENDER_DECODE_SAMPLES = 4096;
// Frames resampled in one go, and the longest rise (2 ms up to 1,024 kHz).
constexpr int32_t VOC_RENDER_CHUNK_FRAMES = 1024;
constexpr int32_t VOC_RENDER_RISE_MAX_FRAMES = 2048;

struct VocRenderOptions {
    uint32_t out_rate_hz;
    VocCardFilter card;
    bool endless_once;  // play an endless repeat once (for writing a file)
    bool rise;          // the rise from the middle before the first frame
    bool fall;          // the fall to the middle after the last frame
};

// A marker the sound has reached, and the output frame it stands at: the
// frames before it, the rise included.
struct VocMarkerAt {
    uint64_t frame;
    uint16_t value;
};

enum VocRenderState : uint8_t {
    VOC_RENDER_PLAYING,
    VOC_RENDER_ENDED,   // every frame has been given
    VOC_RENDER_FAILED,  // the source failed to read: the sound stops there
};

struct VocRenderStep {
    int32_t frames;
    int32_t markers;
    VocRenderState state;
};

enum VocRenderPhase : uint8_t {
    VOC_RENDER_STREAMING,  // taking pieces from the stream
    VOC_RENDER_FINISHING,  // the stream has ended; the resampler plays out
    VOC_RENDER_FALLING,
    VOC_RENDER_DONE,
};

struct VocRenderer {
    VocRenderOptions options;
    VocStream stream;
    VocResampler resampler;
    VocRenderPhase phase;
    bool failed;
    bool resampling;  // the resampler holds what voc_resample_end releases
    bool started;     // the first frame (and the rise) have been made
    int32_t rise_frames;
    // The piece being resampled; a null `input` is silence.
    const int16_t* input;
    int32_t input_frames;
    uint8_t input_channels;
    VocRate input_rate;
    int16_t decoded[VOC_RENDER_DECODE_SAMPLES];
    // Frames made and not yet given: the rise, then a resampled chunk.
    int16_t made[2 * (VOC_RENDER_RISE_MAX_FRAMES + VOC_RENDER_CHUNK_FRAMES)];
    int32_t made_start;
    int32_t made_count;
    int16_t last[2];      // the last frame made, where the fall starts
    uint64_t frames_out;  // frames given
    // Set once stereo sound, or an endless repeat, has been met.
    bool met_stereo;
    bool met_endless;
};

// `first_block` is the header's data offset; the window is the stream's
// (at least VOC_WINDOW_MIN bytes) and must outlive the renderer.
void voc_render_begin(VocRenderer& renderer, VocSource source, uint8_t* window, int32_t window_bytes,
                      int64_t first_block, const VocRenderOptions& options);
// The same over VOC bytes in memory, which must outlive the renderer, from
// the first block their header names; false, with nothing begun, when they
// do not begin with a Creative Voice File header.
bool voc_render_begin_memory(VocRenderer& renderer, VocMemory& memory, uint8_t* window, int32_t window_bytes,
                             const VocRenderOptions& options);
// Writes up to `capacity` stereo frames into `out` and up to
// `marker_capacity` (at least 1) markers met on the way into `markers`, or
// none with a null `markers`. It stops early when the markers are full, so a caller with little marker room
// calls again; once the state is not VOC_RENDER_PLAYING nothing more comes.
VocRenderStep voc_render_next(VocRenderer& renderer, int16_t* out, int32_t capacity, VocMarkerAt* markers,
                              int32_t marker_capacity);
// Releases what the renderer holds, whether or not the sound played out;
// after this only voc_render_begin.
void voc_render_finish(VocRenderer& renderer);
