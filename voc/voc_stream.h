// SPDX-License-Identifier: MIT
// Playback order of a VOC file: walks its blocks from a byte source through a
// window buffer, follows repeats and hands out decoded sound, silence and
// markers piece by piece. Damaged data ends the sound where it stops being
// readable; nothing is read outside the window.
#pragma once
#include <cstdint>

#include "voc/voc_blocks.h"
#include "voc/voc_codec.h"

struct VocSource {
    // Up to `count` bytes from `position`: fewer only where the data ends,
    // -1 when the read fails.
    int32_t (*read_at)(void* context, int64_t position, uint8_t* buffer, int32_t count);
    void* context;
};

struct VocMemory {
    const uint8_t* bytes;
    int64_t size;
};
VocSource voc_memory_source(VocMemory& memory);

enum VocPieceKind : uint8_t {
    VOC_PIECE_SOUND,    // `frames` decoded frames of `channels` samples each
    VOC_PIECE_SILENCE,  // `frames` frames holding the last level
    VOC_PIECE_MARKER,   // the sound has reached marker `marker`
    VOC_PIECE_END,
    VOC_PIECE_FAILED,  // the source failed to read
};

struct VocPiece {
    VocPieceKind kind;
    VocRate rate;
    uint8_t channels;
    int32_t frames;
    uint16_t marker;
};

// Repeats nest this deep; deeper ones play once.
constexpr int VOC_REPEAT_DEPTH = 16;
// The window must hold a block header with its fixed fields.
constexpr int32_t VOC_WINDOW_MIN = 64;
// Sample room the caller gives voc_stream_next at least.
constexpr int32_t VOC_PIECE_SAMPLES_MIN = 16;

struct VocRepeat {
    int64_t body_offset;
    uint16_t plays_left;  // after the current one
    bool endless;
    uint64_t frames_at_start;
};

struct VocStream {
    VocSource source;
    uint8_t* window;
    int32_t window_capacity;
    int64_t window_start;
    int32_t window_size;
    bool window_at_end;  // the source ended inside the window
    bool endless_once;   // play endless repeats once (for conversion)
    int64_t next_block;
    // The sound block being played.
    int64_t data_position;
    int64_t data_end;
    bool have_format;
    VocRate rate;
    uint8_t channels;
    VocCodecState codec;
    int16_t partial_frame[2];
    int32_t partial_samples;
    // A type 8 block waiting for the type 1 block right after it.
    bool extended_pending;
    VocBlock extended;
    VocRepeat repeats[VOC_REPEAT_DEPTH];
    int repeat_depth;
    int repeats_too_deep;
    uint64_t frames_out;
    bool finished;
};

// `first_block` is the header's data offset.
void voc_stream_begin(VocStream& stream, VocSource source, uint8_t* window, int32_t window_bytes,
                      int64_t first_block, bool endless_once);
// Writes decoded samples (whole frames, interleaved left first) into
// `samples`, which has room for `capacity` >= VOC_PIECE_SAMPLES_MIN samples.
VocPieceKind voc_stream_next(VocStream& stream, int16_t* samples, int32_t capacity, VocPiece& piece);
