// SPDX-License-Identifier: MIT
// Plays VOC bytes through VocStream in memory and keeps what came out, for
// the VOC tests.
#pragma once
#include <cstdint>
#include <vector>

#include "voc/voc_format.h"
#include "voc/voc_stream.h"
#include "voc/voc_write.h"

struct PlayedPiece {
    VocPieceKind kind;
    int32_t frames;
    uint8_t channels;
    VocRate rate;
    uint16_t marker;
};

struct PlayedVoc {
    std::vector<PlayedPiece> pieces;  // runs of sound from one block merged
    std::vector<int16_t> samples;     // every sound sample, in order
    int64_t sound_frames = 0;
    int64_t silence_frames = 0;
    VocPieceKind ending = VOC_PIECE_END;
};

// `max_pieces` stops an endless file.
PlayedVoc play_voc(const VocBytes& file, int32_t window_bytes = 4096, bool endless_once = false,
                   int max_pieces = 100000);

// Samples of 8-bit levels as the decoder gives them.
std::vector<int16_t> levels_to_samples(const std::vector<int>& levels);

// Under 300 bytes that play for longer than anything could: `depth`
// repeats of `count` plays each (16 is as deep as repeats nest), nested
// around 10 ms of 8 kHz sound. A user's voice never does this; a hostile
// one may, to make a program decode or write without end.
VocBytes voc_nested_repeats(int depth = VOC_REPEAT_DEPTH, uint16_t count = 0xFFFE);
