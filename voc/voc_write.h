// SPDX-License-Identifier: MIT
// Builds VOC files in memory, block by block: for tests, tools and the demo's
// tune. Start with voc_file_header(), append blocks, finish with voc_put_end()
// (or leave it off: the end of the file ends the data too).
#pragma once
#include <cstdint>
#include <span>
#include <vector>

using VocBytes = std::vector<uint8_t>;

VocBytes voc_file_header(uint16_t version = 0x010A);

// Time constants for a rate: 256 - 1,000,000 / rate, and for type 8 the
// 16-bit one over all channels. Rates are clamped to what the constant holds.
uint8_t voc_time_constant_for(uint32_t rate_hz);
uint16_t voc_time_constant16_for(uint32_t rate_hz, uint8_t channels);

// Sound longer than one block holds goes on in type 2 blocks.
void voc_put_sound(VocBytes& file, uint8_t time_constant, uint8_t codec, std::span<const uint8_t> data);
void voc_put_continue(VocBytes& file, std::span<const uint8_t> data);
void voc_put_sound_ext(VocBytes& file, uint32_t rate_hz, uint8_t bits, uint8_t channels, uint16_t codec,
                       std::span<const uint8_t> data);
// Applies to the type 1 block put right after it.
void voc_put_extended(VocBytes& file, uint16_t time_constant16, uint8_t codec, bool stereo);
// `frames` from 1 to 65,536.
void voc_put_silence(VocBytes& file, uint32_t frames, uint8_t time_constant);
void voc_put_marker(VocBytes& file, uint16_t value);
void voc_put_text(VocBytes& file, const char* text);
void voc_put_repeat(VocBytes& file, uint16_t count);
void voc_put_repeat_end(VocBytes& file);
void voc_put_end(VocBytes& file);
// Any type with any payload, its length from the payload.
void voc_put_block(VocBytes& file, uint8_t type, std::span<const uint8_t> payload);

// A whole file of 8-bit unsigned mono PCM at the nearest time constant.
VocBytes voc_make_pcm8(uint32_t rate_hz, std::span<const uint8_t> samples);
