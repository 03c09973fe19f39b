// SPDX-License-Identifier: MIT
// Sample decoding of every VOC codec into signed 16-bit samples. 8-bit
// levels v (PCM and Creative ADPCM) become (v - 128) * 256.
#pragma once
#include <cstdint>

struct VocCodecState {
    uint16_t codec;
    // Creative ADPCM: the output level and the step, as the card keeps them.
    bool need_reference;
    uint8_t level;
    uint8_t step;
    // 16-bit to 4-bit ADPCM.
    int32_t predictor;
    int32_t step16;
    // 16-bit PCM: a low byte whose high byte is in the next piece.
    bool has_low_byte;
    uint8_t low_byte;
};

bool voc_codec_known(uint16_t codec);
// Most samples one data byte can give (a 16-bit sample needs two bytes).
int32_t voc_codec_max_samples_per_byte(uint16_t codec);
// Samples that `data_bytes` of a block give; `with_reference` for the first
// block of an ADPCM run, whose first byte is the reference level.
int64_t voc_codec_sample_count(uint16_t codec, int64_t data_bytes, bool with_reference);

// Start of a sound block: a new block (type 1 or 9) resets the ADPCM state and
// expects the reference byte; a continuation keeps it.
void voc_codec_begin_block(VocCodecState& state, uint16_t codec, bool new_block);
// Decodes `count` bytes into `out`, which has room for
// count * voc_codec_max_samples_per_byte(codec) samples; returns the samples written.
int32_t voc_codec_decode(VocCodecState& state, const uint8_t* data, int32_t count, int16_t* out);

int16_t voc_alaw_to_linear(uint8_t code);
int16_t voc_mulaw_to_linear(uint8_t code);
