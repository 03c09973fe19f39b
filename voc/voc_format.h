// SPDX-License-Identifier: MIT
// Creative Voice File layout: header, block types, codecs and sample rates.
#pragma once
#include <cstdint>

constexpr int32_t VOC_HEADER_BYTES = 26;
// "Creative Voice File" followed by 0x1A.
constexpr int32_t VOC_SIGNATURE_BYTES = 20;
extern const uint8_t VOC_SIGNATURE[VOC_SIGNATURE_BYTES];

enum : uint8_t {
    VOC_BLOCK_END = 0,
    VOC_BLOCK_SOUND = 1,
    VOC_BLOCK_CONTINUE = 2,
    VOC_BLOCK_SILENCE = 3,
    VOC_BLOCK_MARKER = 4,
    VOC_BLOCK_TEXT = 5,
    VOC_BLOCK_REPEAT = 6,
    VOC_BLOCK_REPEAT_END = 7,
    VOC_BLOCK_EXTENDED = 8,
    VOC_BLOCK_SOUND_EXT = 9,
};

enum : uint16_t {
    VOC_CODEC_PCM8 = 0,
    VOC_CODEC_ADPCM4 = 1,
    VOC_CODEC_ADPCM3 = 2,  // 2.6 bits a code: three codes a byte
    VOC_CODEC_ADPCM2 = 3,
    VOC_CODEC_PCM16 = 4,
    VOC_CODEC_ALAW = 6,
    VOC_CODEC_MULAW = 7,
    VOC_CODEC_ADPCM16_4 = 0x200,
};

// A repeat count of 0xFFFF repeats without end.
constexpr uint16_t VOC_REPEAT_ENDLESS = 0xFFFF;

struct VocHeader {
    uint16_t data_offset;  // of the first block, from the start of the file
    uint16_t version;      // minor in the low byte
    uint16_t check_word;   // (~version + 0x1234) & 0xFFFF
};

// True when the 26 bytes carry the signature and a check word that matches
// the version.
bool voc_check_header(const uint8_t* bytes, int32_t count, VocHeader& header);
uint16_t voc_check_word(uint16_t version);

// An exact sample rate in Hz: num / den. Time constants give fractions that
// must not be rounded (tc 0xA5 is 1,000,000 / 91 Hz).
struct VocRate {
    uint64_t num;
    uint64_t den;
};

VocRate voc_rate_from_time_constant(uint8_t time_constant);
// The 16-bit constant gives the total over all channels.
VocRate voc_rate_from_time_constant16(uint16_t time_constant, uint8_t channels);
double voc_rate_hz(VocRate rate);
bool voc_rate_equal(VocRate a, VocRate b);
// -1, 0 or 1 as a is below, equal to or above b.
int voc_rate_compare(VocRate a, VocRate b);
