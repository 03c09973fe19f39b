// SPDX-License-Identifier: MIT
#include "tests/voc_fixture.h"

// Turns VOC bytes in memory into samples and a list of pieces that tests can compare, and builds
// inputs and expected samples for them. The header is checked first because the stream starts at
// the data offset it gives; a bad header returns an empty result that ends as failed. The stream
// then fills one sample buffer per call, so sound is copied out before the next call. If
// max_pieces runs out first, the ending keeps its default, VOC_PIECE_END.
PlayedVoc play_voc(const VocBytes& file, int32_t window_bytes, bool endless_once, int max_pieces) {
    PlayedVoc played;
    VocHeader header{};
    if (!voc_check_header(file.data(), static_cast<int32_t>(file.size()), header)) {
        played.ending = VOC_PIECE_FAILED;
        return played;
    }
    VocMemory memory{file.data(), static_cast<int64_t>(file.size())};
    std::vector<uint8_t> window(static_cast<size_t>(window_bytes));
    VocStream stream;
    voc_stream_begin(stream, voc_memory_source(memory), window.data(), window_bytes, header.data_offset,
                     endless_once);
    std::vector<int16_t> samples(VOC_PIECE_SAMPLES_MIN * 8);
    for (int i = 0; i < max_pieces; ++i) {
        VocPiece piece;
        const VocPieceKind kind =
            voc_stream_next(stream, samples.data(), static_cast<int32_t>(samples.size()), piece);
        if (kind == VOC_PIECE_END || kind == VOC_PIECE_FAILED) {
            played.ending = kind;
            break;
        }
        if (kind == VOC_PIECE_SOUND) {
            played.samples.insert(played.samples.end(), samples.begin(),
                                  samples.begin() + piece.frames * piece.channels);
            played.sound_frames += piece.frames;
            // Sound joins the entry before it when channels and rate match, so cuts made by the
            // window size do not show: 100 and 50 frames become one entry of 150. A marker or
            // silence in between keeps them apart.
            if (!played.pieces.empty()) {
                PlayedPiece& last = played.pieces.back();
                if (last.kind == VOC_PIECE_SOUND && last.channels == piece.channels &&
                    voc_rate_equal(last.rate, piece.rate)) {
                    last.frames += piece.frames;
                    continue;
                }
            }
        }
        if (kind == VOC_PIECE_SILENCE) played.silence_frames += piece.frames;
        played.pieces.push_back({kind, piece.frames, piece.channels, piece.rate, piece.marker});
    }
    return played;
}

std::vector<int16_t> levels_to_samples(const std::vector<int>& levels) {
    std::vector<int16_t> samples;
    // Level 128 is the middle: 0 gives -32768, 128 gives 0 and 255 gives 32512.
    for (int level : levels) samples.push_back(static_cast<int16_t>((level - 128) * 256));
    return samples;
}

VocBytes voc_nested_repeats(int depth, uint16_t count) {
    constexpr uint32_t RATE_HZ = 8000;
    std::vector<uint8_t> levels(RATE_HZ / 100);
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<uint8_t>(128 + (i % 16) * 4);
    VocBytes file = voc_file_header();
    // The repeats all open before the sound and close after it, so their plays multiply instead of
    // adding up.
    for (int level = 0; level < depth; ++level) voc_put_repeat(file, count);
    voc_put_sound(file, voc_time_constant_for(RATE_HZ), VOC_CODEC_PCM8, levels);
    for (int level = 0; level < depth; ++level) voc_put_repeat_end(file);
    voc_put_end(file);
    return file;
}
