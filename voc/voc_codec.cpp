// SPDX-License-Identifier: MIT
#include "voc/voc_codec.h"

#include <algorithm>

#include "voc/voc_format.h"

namespace {

// Turns the bytes of sound blocks into signed 16-bit samples, piece by piece.
// voc_codec_begin_block sets the codec and resets or keeps the decoder's state, and
// voc_codec_decode then hands each piece to the routine for that codec. What must outlast a piece,
// such as the ADPCM level and step or half of a 16-bit sample, lives in VocCodecState, so pieces
// have to go in file order. voc_codec_sample_count works from sizes alone and has to agree with
// what the decoders write.
struct AdpcmVariant {
    int code_bits;  // of the long codes
    int codes;      // codes in one byte
    int step_up;    // a magnitude at or above this doubles the step
    int step_max;
};

// Codes in a byte, most significant first. The 2.6-bit packing ends with a
// short two-bit code whose magnitude is its low bit alone.
const AdpcmVariant ADPCM4 = {4, 2, 5, 8};
const AdpcmVariant ADPCM3 = {3, 3, 3, 16};
// Magnitudes are only 0 or 1 here, so each code either halves or doubles the step, within its
// limits.
const AdpcmVariant ADPCM2 = {2, 4, 1, 32};

const AdpcmVariant* adpcm_variant(uint16_t codec) {
    switch (codec) {
        case VOC_CODEC_ADPCM4:
            return &ADPCM4;
        case VOC_CODEC_ADPCM3:
            return &ADPCM3;
        case VOC_CODEC_ADPCM2:
            return &ADPCM2;
        default:
            return nullptr;
    }
}

int16_t from_level(uint8_t level) {
    return static_cast<int16_t>((level - 128) * 256);
}

// Moves the level by the magnitude plus a half, times the step, then adapts the step for the next
// code. With step 4 and magnitude 2 the move is 8 + 2 = 10: 128 becomes 138, or 118 with the sign
// set. The level stops at 0 and 255 instead of wrapping.
void adpcm_code(VocCodecState& state, const AdpcmVariant& variant, int sign, int magnitude) {
    const int s = state.step;
    const int d = magnitude * s + s / 2;
    const int level = sign ? std::max(0, state.level - d) : std::min(255, state.level + d);
    state.level = static_cast<uint8_t>(level);
    if (magnitude == 0) {
        // The step must not reach 0: doubling could not raise it again and the level would stand
        // still.
        state.step = static_cast<uint8_t>(std::max(1, s / 2));
    } else if (magnitude >= variant.step_up) {
        state.step = static_cast<uint8_t>(std::min(2 * s, variant.step_max));
    }
}

int32_t decode_adpcm(VocCodecState& state, const AdpcmVariant& variant, const uint8_t* data, int32_t count,
                     int16_t* out) {
    int32_t written = 0;
    int32_t i = 0;
    // An empty piece leaves the flag set, so the reference is still taken from the next one. That
    // byte is also a sample of its own.
    if (state.need_reference && count > 0) {
        state.level = data[0];
        state.step = 1;
        state.need_reference = false;
        out[written++] = from_level(state.level);
        i = 1;
    }
    for (; i < count; ++i) {
        const int byte = data[i];
        int shift = 8;
        for (int c = 0; c < variant.codes; ++c) {
            // The 2.6-bit packing's last code has two bits, not three.
            const int bits = (variant.codes == 3 && c == 2) ? 2 : variant.code_bits;
            // A three-code byte uses shifts 5, 2 and 0: 0xB6 splits into 101, 101 and 10.
            shift -= bits;
            const int code = (byte >> shift) & ((1 << bits) - 1);
            const int sign = code >> (bits - 1);
            const int magnitude = code & ((1 << (bits - 1)) - 1);
            adpcm_code(state, variant, sign, magnitude);
            out[written++] = from_level(state.level);
        }
    }
    return written;
}

const int ADPCM16_STEP_SCALE[8] = {230, 230, 230, 230, 307, 409, 512, 614};

// Takes the high nibble first. From predictor 0 and step 511, code 7 adds 15 * 511 >> 3 = 958, and
// the step grows to 511 * 614 / 256 = 1225.
int32_t decode_adpcm16(VocCodecState& state, const uint8_t* data, int32_t count, int16_t* out) {
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        for (int shift = 4; shift >= 0; shift -= 4) {
            const int code = (data[i] >> shift) & 0x0F;
            const int magnitude = code & 7;
            const int diff = ((2 * magnitude + 1) * state.step16) >> 3;
            // The decay rounds towards minus infinity (a shift, not a division).
            int predictor = (state.predictor * 254) >> 8;
            predictor += (code & 8) ? -diff : diff;
            state.predictor = std::clamp(predictor, -32768, 32767);
            state.step16 = std::clamp(state.step16 * ADPCM16_STEP_SCALE[magnitude] / 256, 511, 32767);
            out[written++] = static_cast<int16_t>(state.predictor);
        }
    }
    return written;
}

// A low byte that ends a piece waits in `state`: 0x34 and 0x12 give 0x1234 whether or not they
// arrive together.
int32_t decode_pcm16(VocCodecState& state, const uint8_t* data, int32_t count, int16_t* out) {
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!state.has_low_byte) {
            state.low_byte = data[i];
            state.has_low_byte = true;
        } else {
            out[written++] = static_cast<int16_t>(state.low_byte | (data[i] << 8));
            state.has_low_byte = false;
        }
    }
    return written;
}

}  // namespace

// The code is stored inverted, and the bias of 0x84 added before the shift comes off after it:
// 0xFF gives 0 and 0x00 gives -32124.
int16_t voc_mulaw_to_linear(uint8_t code) {
    const int c = ~code & 0xFF;
    const int t = (((c & 0x0F) << 3) + 0x84) << ((c >> 4) & 7);
    return static_cast<int16_t>((c & 0x80) ? 0x84 - t : t - 0x84);
}

int16_t voc_alaw_to_linear(uint8_t code) {
    const int c = code ^ 0x55;
    const int e = (c >> 4) & 7;
    const int m = c & 0x0F;
    // Segment 0 has no implied top bit but shares segment 1's spacing of 16: it ends at 248 and
    // segment 1 starts at 264. The smallest values are 8 and -8, so no code gives 0.
    const int t = e ? ((m << 4) + 0x108) << (e - 1) : (m << 4) + 8;
    return static_cast<int16_t>((c & 0x80) ? t : -t);
}

bool voc_codec_known(uint16_t codec) {
    switch (codec) {
        case VOC_CODEC_PCM8:
        case VOC_CODEC_ADPCM4:
        case VOC_CODEC_ADPCM3:
        case VOC_CODEC_ADPCM2:
        case VOC_CODEC_PCM16:
        case VOC_CODEC_ALAW:
        case VOC_CODEC_MULAW:
        case VOC_CODEC_ADPCM16_4:
            return true;
        default:
            return false;
    }
}

int32_t voc_codec_max_samples_per_byte(uint16_t codec) {
    const AdpcmVariant* variant = adpcm_variant(codec);
    if (variant != nullptr) return variant->codes;
    return codec == VOC_CODEC_ADPCM16_4 ? 2 : 1;
}

int64_t voc_codec_sample_count(uint16_t codec, int64_t data_bytes, bool with_reference) {
    if (data_bytes <= 0 || !voc_codec_known(codec)) return 0;
    const AdpcmVariant* variant = adpcm_variant(codec);
    // For 100 bytes of the three-code packing this is 1 + 99 * 3 = 298 samples with the reference
    // and 300 without.
    if (variant != nullptr)
        return with_reference ? 1 + (data_bytes - 1) * variant->codes : data_bytes * variant->codes;
    if (codec == VOC_CODEC_ADPCM16_4) return data_bytes * 2;
    if (codec == VOC_CODEC_PCM16) return data_bytes / 2;
    return data_bytes;
}

void voc_codec_begin_block(VocCodecState& state, uint16_t codec, bool new_block) {
    state.codec = codec;
    // Cleared for a continuation too: an odd last byte is dropped rather than joined to the next
    // block, which matches the rounding down in voc_codec_sample_count.
    state.has_low_byte = false;
    if (new_block) {
        state.need_reference = adpcm_variant(codec) != nullptr;
        state.level = 128;
        state.step = 1;
        state.predictor = 0;
        state.step16 = 511;
    }
}

int32_t voc_codec_decode(VocCodecState& state, const uint8_t* data, int32_t count, int16_t* out) {
    if (const AdpcmVariant* variant = adpcm_variant(state.codec))
        return decode_adpcm(state, *variant, data, count, out);
    switch (state.codec) {
        case VOC_CODEC_PCM8:
            for (int32_t i = 0; i < count; ++i) out[i] = from_level(data[i]);
            return count;
        case VOC_CODEC_ALAW:
            for (int32_t i = 0; i < count; ++i) out[i] = voc_alaw_to_linear(data[i]);
            return count;
        case VOC_CODEC_MULAW:
            for (int32_t i = 0; i < count; ++i) out[i] = voc_mulaw_to_linear(data[i]);
            return count;
        case VOC_CODEC_PCM16:
            return decode_pcm16(state, data, count, out);
        case VOC_CODEC_ADPCM16_4:
            return decode_adpcm16(state, data, count, out);
        default:
            return 0;
    }
}
