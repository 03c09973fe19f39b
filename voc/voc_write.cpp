// SPDX-License-Identifier: MIT
#include "voc/voc_write.h"

#include <algorithm>
#include <cstring>

#include "pcsvc/byte_order.h"
#include "voc/voc_format.h"

namespace {

// Appends VOC blocks to a byte vector, each a type byte and a 24-bit length followed by its
// payload. Blocks land in the file in the order of the calls, and nothing already written is
// changed. The sound writers share put_sound_block, which fills one block up to this limit, the
// largest 24-bit length, and passes the rest to voc_put_continue.
constexpr uint32_t BLOCK_LENGTH_MAX = 0xFFFFFF;

void put_head(VocBytes& file, uint8_t type, uint32_t length) {
    file.push_back(type);
    le_append_u24(file, length);
}

// A sound block whose fixed fields are `fixed`, then as much data as fits,
// the rest in type 2 blocks.
void put_sound_block(VocBytes& file, uint8_t type, std::span<const uint8_t> fixed,
                     std::span<const uint8_t> data) {
    // The fixed fields count towards the block's length. A type 1 block has 2 of them, so it takes
    // 16,777,213 data bytes; of 16,777,220 the last 7 go into a type 2 block.
    const size_t first = std::min<size_t>(data.size(), BLOCK_LENGTH_MAX - fixed.size());
    put_head(file, type, static_cast<uint32_t>(fixed.size() + first));
    file.insert(file.end(), fixed.begin(), fixed.end());
    file.insert(file.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(first));
    if (first < data.size()) voc_put_continue(file, data.subspan(first));
}

}  // namespace

VocBytes voc_file_header(uint16_t version) {
    VocBytes file(VOC_SIGNATURE, VOC_SIGNATURE + VOC_SIGNATURE_BYTES);
    le_append_u16(file, VOC_HEADER_BYTES);
    le_append_u16(file, version);
    le_append_u16(file, voc_check_word(version));
    return file;
}

// Adding half the rate rounds the division to nearest: 11,025 Hz gives 91, stored as 165. The
// clamp keeps the quotient between 1 and 256, so the result fits a byte, from 255 down to 0.
uint8_t voc_time_constant_for(uint32_t rate_hz) {
    const uint32_t rate = std::clamp<uint32_t>(rate_hz, 3907, 1000000);
    return static_cast<uint8_t>(256 - (1000000 + rate / 2) / rate);
}

// The constant covers the samples of all channels together: 22,050 Hz in stereo is 44,100, which
// gives 5,805 and is stored as 59,731. The product is taken in 64 bits so that a high rate cannot
// overflow, and 0 channels count as 1.
uint16_t voc_time_constant16_for(uint32_t rate_hz, uint8_t channels) {
    const uint64_t total = std::clamp<uint64_t>(
        static_cast<uint64_t>(rate_hz) * std::max<uint8_t>(channels, 1), 3907, 256000000);
    return static_cast<uint16_t>(65536 - (256000000 + total / 2) / total);
}

void voc_put_sound(VocBytes& file, uint8_t time_constant, uint8_t codec, std::span<const uint8_t> data) {
    const uint8_t fixed[2] = {time_constant, codec};
    put_sound_block(file, VOC_BLOCK_SOUND, fixed, data);
}

void voc_put_continue(VocBytes& file, std::span<const uint8_t> data) {
    // Empty data writes no block at all.
    while (!data.empty()) {
        const size_t piece = std::min<size_t>(data.size(), BLOCK_LENGTH_MAX);
        voc_put_block(file, VOC_BLOCK_CONTINUE, data.first(piece));
        data = data.subspan(piece);
    }
}

void voc_put_sound_ext(VocBytes& file, uint32_t rate_hz, uint8_t bits, uint8_t channels, uint16_t codec,
                       std::span<const uint8_t> data) {
    // The last four bytes stay zero, but they are still written and counted in the block's length.
    uint8_t fixed[12] = {};
    le_store_u32(fixed, rate_hz);
    fixed[4] = bits;
    fixed[5] = channels;
    le_store_u16(fixed + 6, codec);
    put_sound_block(file, VOC_BLOCK_SOUND_EXT, fixed, data);
}

void voc_put_extended(VocBytes& file, uint16_t time_constant16, uint8_t codec, bool stereo) {
    put_head(file, VOC_BLOCK_EXTENDED, 4);
    le_append_u16(file, time_constant16);
    file.push_back(codec);
    file.push_back(stereo ? 1 : 0);
}

void voc_put_silence(VocBytes& file, uint32_t frames, uint8_t time_constant) {
    put_head(file, VOC_BLOCK_SILENCE, 3);
    // The field holds the frames less one, so 1 to 65,536 fit 16 bits as 0 to 65,535. A count of 0
    // is raised to 1, which keeps the subtraction from wrapping.
    le_append_u16(file, std::clamp<uint32_t>(frames, 1, 65536) - 1);
    file.push_back(time_constant);
}

void voc_put_marker(VocBytes& file, uint16_t value) {
    put_head(file, VOC_BLOCK_MARKER, 2);
    le_append_u16(file, value);
}

void voc_put_text(VocBytes& file, const char* text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    // The closing zero byte is part of the payload: "Hi" makes a block of length 3. The text must
    // not be null.
    voc_put_block(file, VOC_BLOCK_TEXT, std::span<const uint8_t>(bytes, std::strlen(text) + 1));
}

void voc_put_repeat(VocBytes& file, uint16_t count) {
    put_head(file, VOC_BLOCK_REPEAT, 2);
    le_append_u16(file, count);
}

void voc_put_repeat_end(VocBytes& file) {
    put_head(file, VOC_BLOCK_REPEAT_END, 0);
}

void voc_put_end(VocBytes& file) {
    // The end block is the type byte alone, without a length.
    file.push_back(VOC_BLOCK_END);
}

void voc_put_block(VocBytes& file, uint8_t type, std::span<const uint8_t> payload) {
    put_head(file, type, static_cast<uint32_t>(std::min<size_t>(payload.size(), BLOCK_LENGTH_MAX)));
    file.insert(file.end(), payload.begin(), payload.end());
}

VocBytes voc_make_pcm8(uint32_t rate_hz, std::span<const uint8_t> samples) {
    VocBytes file = voc_file_header();
    voc_put_sound(file, voc_time_constant_for(rate_hz), VOC_CODEC_PCM8, samples);
    voc_put_end(file);
    return file;
}
