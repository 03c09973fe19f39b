// SPDX-License-Identifier: MIT
// The VOC decoder on fixtures built in code: header check, the card's ADPCM,
// block order, silence, markers, repeats, rates and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pcsvc/byte_order.h"
#include "tests/voc_fixture.h"
#include "voc/voc_codec.h"
#include "voc/voc_format.h"
#include "voc/voc_info.h"
#include "voc/voc_stream.h"
#include "voc/voc_write.h"

namespace {

// Builds small VOC files in memory, decodes them and compares the outcome with values worked out
// in the tests. A file starts from voc_file_header, gains blocks in playing order through the
// voc_put helpers or as raw bytes, and goes to play_voc, which collects the stream's pieces,
// samples and ending; levels_to_samples turns expected 8-bit levels into the 16-bit samples to
// compare. The listing tests pass the same kind of bytes to voc_read_info, and one test drives
// voc_stream_next directly over a source that fails.
VocBytes header_with(uint16_t data_offset, uint16_t version, uint16_t check) {
    VocBytes file = voc_file_header();
    // These three little-endian words fill bytes 20 to 25, right after the 20-byte signature, so
    // 26 is the offset of a first block that follows the header directly.
    le_store_u16(&file[20], data_offset);
    le_store_u16(&file[22], version);
    le_store_u16(&file[24], check);
    return file;
}

VocBytes truncated_header() {
    VocBytes file = voc_file_header();
    file.pop_back();
    return file;
}

// The check word is the complement of the version plus 0x1234, kept to 16 bits: for 0x010A, 0xFEF5
// + 0x1234 = 0x11129, stored as 0x1129. A version with its matching word passes, 2.00 included,
// and the data offset is not judged here, even at 20.
TEST(VocHeader, AcceptsOnlyAMatchingCheckWord) {
    struct Case {
        const char* name;
        VocBytes bytes;
        bool valid;
    } cases[] = {
        {"1.10", header_with(26, 0x010A, 0x1129), true},
        {"1.20", header_with(26, 0x0114, 0x111F), true},
        {"1.00", header_with(26, 0x0100, 0x1133), true},
        {"offset past extra header bytes", header_with(40, 0x010A, 0x1129), true},
        {"check word of another version", header_with(26, 0x0114, 0x1129), false},
        {"check word off by one", header_with(26, 0x010A, 0x112A), false},
        {"offset inside the header", header_with(20, 0x010A, 0x1129), true},
        {"version 2.00 with its check word", header_with(26, 0x0200, 0x1033), true},
        {"truncated", truncated_header(), false},
    };
    for (const Case& c : cases) {
        VocHeader header{};
        EXPECT_EQ(voc_check_header(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), header), c.valid)
            << c.name;
    }
    VocBytes wrong = voc_file_header();
    // Byte 19 is the last of the signature. The version and check word still agree, so the
    // signature alone must cause the refusal.
    wrong[19] = 0x1B;
    VocHeader header{};
    EXPECT_FALSE(voc_check_header(wrong.data(), static_cast<int32_t>(wrong.size()), header));
}

// Creative ADPCM as the card decodes it, worked by hand from the step rules.
TEST(VocAdpcm, DecodesLikeTheCard) {
    // The first data byte is the starting level and a sample itself. In the first row the step
    // starts at 1: code 7 adds 7 x 1 and doubles the step, the next 7 adds 7 x 2 + 1 = 15 and
    // doubles it to 4, 0xA has the sign bit set and takes off 2 x 4 + 2 = 10, and 0 adds 4 / 2 =
    // 2. That gives 128, 135, 150, 140, 142.
    struct Case {
        const char* name;
        uint16_t codec;
        std::vector<uint8_t> data;
        std::vector<int> levels;
    } cases[] = {
        {"4-bit worked example", VOC_CODEC_ADPCM4, {0x80, 0x77, 0xA0}, {128, 135, 150, 140, 142}},
        {"4-bit bottom clamp, step halves to 1", VOC_CODEC_ADPCM4, {0x02, 0xF8}, {2, 0, 0}},
        {"2.6-bit with short third codes",
         VOC_CODEC_ADPCM3,
         {0x80, 0x6D, 0x82},
         {128, 131, 138, 144, 142, 143, 143}},
        {"2-bit top clamp without wrapping", VOC_CODEC_ADPCM2, {0xFE, 0x5C}, {254, 255, 255, 249, 253}},
        {"2-bit step grows to its limit",
         VOC_CODEC_ADPCM2,
         {0x00, 0x55, 0x55},
         // steps 1,2,4,8,16,32,32,32: d = s + s/2
         {0, 1, 4, 10, 22, 46, 94, 142, 190}},
    };
    for (const Case& c : cases) {
        VocBytes file = voc_file_header();
        voc_put_sound(file, 0xA5, static_cast<uint8_t>(c.codec), c.data);
        const PlayedVoc played = play_voc(file);
        EXPECT_EQ(played.samples, levels_to_samples(c.levels)) << c.name;
        // The count has to follow from the length alone: 3 bytes of 4-bit data are the reference
        // byte plus 2 x 2 codes, 5 samples, and at 2.6 bits 1 + 2 x 3 = 7.
        EXPECT_EQ(voc_codec_sample_count(c.codec, static_cast<int64_t>(c.data.size()), true),
                  static_cast<int64_t>(c.levels.size()))
            << c.name;
    }
}

// After 0x77 the level is 150 and the step 4, so the continuation's 0xA0 yields 140 and 142. Read
// as a reference byte, it would come out as level 160.
TEST(VocAdpcm, ContinuationKeepsLevelAndStepAndNewBlockResets) {
    VocBytes file = voc_file_header();
    voc_put_sound(file, 0xA5, VOC_CODEC_ADPCM4, std::vector<uint8_t>{0x80, 0x77});
    voc_put_continue(file, std::vector<uint8_t>{0xA0});  // no reference byte here
    voc_put_sound(file, 0xA5, VOC_CODEC_ADPCM4, std::vector<uint8_t>{0x80, 0x77});
    voc_put_end(file);
    EXPECT_EQ(play_voc(file).samples, levels_to_samples({128, 135, 150, 140, 142, 128, 135, 150}));
}

TEST(VocCodec, EightAndSixteenBitPcm) {
    VocBytes file = voc_file_header();
    voc_put_sound(file, 0xA5, VOC_CODEC_PCM8, std::vector<uint8_t>{0x00, 0x80, 0xFF, 0x81});
    // 16-bit, little-endian; the odd last byte is dropped with its block.
    voc_put_sound_ext(file, 8000, 16, 1, VOC_CODEC_PCM16,
                      std::vector<uint8_t>{0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F, 0x55});
    // Codec 0 with 16 bits is 16-bit PCM too.
    voc_put_sound_ext(file, 8000, 16, 1, VOC_CODEC_PCM8, std::vector<uint8_t>{0xFE, 0xFF});
    const PlayedVoc played = play_voc(file);
    // An 8-bit level becomes (level - 128) x 256, so 0xFF gives 32512, not 32767. The dropped 0x55
    // must not leak into the next block, where 0xFE 0xFF is -2.
    EXPECT_EQ(played.samples, (std::vector<int16_t>{-32768, 0, 32512, 256, 0x1234, -32768, 32767, -2}));
}

TEST(VocCodec, Adpcm16To4FollowsItsPredictor) {
    // Nibbles 7, 0, 8: step 511 grows by 614/256, then shrinks by 230/256.
    VocBytes file = voc_file_header();
    // There is no reference byte in this codec: two bytes give four samples, high nibble first,
    // from a predictor of 0.
    voc_put_sound_ext(file, 8000, 4, 1, VOC_CODEC_ADPCM16_4, std::vector<uint8_t>{0x70, 0x80});
    const PlayedVoc played = play_voc(file);
    // 7: diff (15 * 511) >> 3 = 958, step 1225; 0: diff 153, predictor 958*254/256 = 950 -> 1103, step 1100;
    // 8: diff 137, predictor 1094 - 137 = 957, step 987; 0: diff 123, predictor 949 + 123 = 1072.
    EXPECT_EQ(played.samples, (std::vector<int16_t>{958, 1103, 957, 1072}));
}

// An 8-bit constant means 1,000,000 / (256 - tc) Hz, so 0xA5 is 1,000,000 / 91. The 16-bit form
// means 256,000,000 / (65536 - tc), shared among the channels.
TEST(VocRate, TimeConstantsKeepExactFractions) {
    struct Case {
        VocRate rate;
        double hz;
    } cases[] = {
        {voc_rate_from_time_constant(0x00), 3906.25},
        {voc_rate_from_time_constant(0xA5), 1000000.0 / 91},
        {voc_rate_from_time_constant(0xD3), 1000000.0 / 45},
        {voc_rate_from_time_constant16(0xD3A4, 2), 256000000.0 / (65536 - 0xD3A4) / 2},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(voc_rate_hz(c.rate), c.hz);
    // Rates compare by value, not by their stored parts: 2,000,000 / 182 is the same rate.
    // 1,000,000 / 91 is 10,989.01, below 11,000, while 1,000,000 / 90 is 11,111.1, above 11,111 by
    // a fraction that whole-number division would lose.
    EXPECT_TRUE(voc_rate_equal({1000000, 91}, {2000000, 182}));
    EXPECT_EQ(voc_rate_compare({1000000, 91}, {11000, 1}), -1);
    EXPECT_EQ(voc_rate_compare({1000000, 90}, {11111, 1}), 1);
}

TEST(VocStream, BlockOrderRatesMarkersAndSilence) {
    VocBytes file = voc_file_header();
    voc_put_text(file, "made by hand");
    voc_put_sound(file, 0xA5, VOC_CODEC_PCM8, std::vector<uint8_t>{1, 2, 3});
    voc_put_marker(file, 5);
    voc_put_silence(file, 100, 0xD3);
    voc_put_continue(file, std::vector<uint8_t>{4});  // the format of the sound before the silence
    // An extended block replaces the rate, codec and channels of the sound block right after it,
    // so the five bytes below play as 8-bit stereo.
    voc_put_extended(file, voc_time_constant16_for(22050, 2), VOC_CODEC_PCM8, true);
    voc_put_sound(file, 0x00, VOC_CODEC_ADPCM4,
                  std::vector<uint8_t>{10, 11, 12, 13, 14});  // tc and codec overridden
    voc_put_marker(file, 6);
    voc_put_sound_ext(file, 44100, 8, 1, VOC_CODEC_PCM8, std::vector<uint8_t>{20});
    voc_put_end(file);
    voc_put_sound(file, 0xA5, VOC_CODEC_PCM8, std::vector<uint8_t>{99});  // after the end: never played

    const PlayedVoc played = play_voc(file);
    // Text and extended blocks make no piece of their own. The loop below indexes expected by
    // piece, so a wrong count has to stop the test.
    ASSERT_EQ(played.pieces.size(), 7u);
    const VocRate tc_a5{1000000, 91};
    // 256,000,000 / 44,100 is 5804.99, not a whole number, so the constant cannot hold 22,050 Hz
    // exactly; the expected rate goes through the same conversion.
    const VocRate stereo = voc_rate_from_time_constant16(voc_time_constant16_for(22050, 2), 2);
    struct Expected {
        VocPieceKind kind;
        int32_t frames;
        uint8_t channels;
        VocRate rate;
        uint16_t marker;
    } expected[] = {
        {VOC_PIECE_SOUND, 3, 1, tc_a5, 0},
        {VOC_PIECE_MARKER, 0, 0, {}, 5},
        {VOC_PIECE_SILENCE, 100, 1, {1000000, 45}, 0},
        {VOC_PIECE_SOUND, 1, 1, tc_a5, 0},
        {VOC_PIECE_SOUND, 2, 2, stereo, 0},
        {VOC_PIECE_MARKER, 0, 0, {}, 6},
        {VOC_PIECE_SOUND, 1, 1, {44100, 1}, 0},
    };
    for (size_t i = 0; i < played.pieces.size(); ++i) {
        const PlayedPiece& got = played.pieces[i];
        EXPECT_EQ(got.kind, expected[i].kind) << i;
        EXPECT_EQ(got.frames, expected[i].frames) << i;
        if (got.kind == VOC_PIECE_MARKER) {
            EXPECT_EQ(got.marker, expected[i].marker) << i;
        }
        if (got.kind == VOC_PIECE_SOUND || got.kind == VOC_PIECE_SILENCE) {
            EXPECT_EQ(got.channels, expected[i].channels) << i;
            EXPECT_TRUE(voc_rate_equal(got.rate, expected[i].rate)) << i;
        }
    }
    // The stereo block's fifth byte is half a frame and is dropped.
    EXPECT_EQ(played.samples, levels_to_samples({1, 2, 3, 4, 10, 11, 12, 13, 20}));
    EXPECT_EQ(played.ending, VOC_PIECE_END);
}

// Each level becomes a sound block of one byte, so a block plays as one sample of 91 us.
VocBytes with_repeats(const std::vector<std::pair<int, uint16_t>>& layout) {
    // layout: (-1, count) repeat start, (-2, 0) repeat end, (level, 0) one sample.
    VocBytes file = voc_file_header();
    for (const auto& [what, count] : layout) {
        if (what == -1)
            voc_put_repeat(file, count);
        else if (what == -2)
            voc_put_repeat_end(file);
        else
            voc_put_sound(file, 0xA5, VOC_CODEC_PCM8, std::vector<uint8_t>{static_cast<uint8_t>(what)});
    }
    voc_put_end(file);
    return file;
}

TEST(VocStream, RepeatsPlayCountPlusOneAndNest) {
    struct Case {
        const char* name;
        // In the nested row the outer count 1 gives two passes and the inner count 2 gives three
        // plays of level 2, hence 1, 2, 2, 2 twice over.
        std::vector<std::pair<int, uint16_t>> layout;
        std::vector<int> levels;
    } cases[] = {
        {"count 0 plays once", {{1, 0}, {-1, 0}, {2, 0}, {-2, 0}, {3, 0}}, {1, 2, 3}},
        {"count 2 plays three times", {{-1, 2}, {7, 0}, {8, 0}, {-2, 0}, {9, 0}}, {7, 8, 7, 8, 7, 8, 9}},
        {"nested", {{-1, 1}, {1, 0}, {-1, 2}, {2, 0}, {-2, 0}, {-2, 0}}, {1, 2, 2, 2, 1, 2, 2, 2}},
        {"end without start is passed over", {{1, 0}, {-2, 0}, {2, 0}}, {1, 2}},
        {"start without end plays on to the end", {{-1, 3}, {1, 0}, {2, 0}}, {1, 2}},
        {"a loop with no sound in it ends", {{-1, 0xFFFF}, {-2, 0}, {5, 0}}, {5}},
    };
    for (const Case& c : cases) {
        const PlayedVoc played = play_voc(with_repeats(c.layout));
        EXPECT_EQ(played.samples, levels_to_samples(c.levels)) << c.name;
        EXPECT_EQ(played.ending, VOC_PIECE_END) << c.name;
    }
}

// The listing's playing time, worked out from the blocks, agrees with what
// the stream plays, and measures a repeat bomb without playing it.
TEST(VocInfo, PlayedSecondsFollowTheRepeats) {
    const std::vector<std::vector<std::pair<int, uint16_t>>> layouts = {
        {{1, 0}, {-1, 2}, {2, 0}, {-2, 0}, {3, 0}},
        {{-1, 1}, {1, 0}, {-1, 2}, {2, 0}, {-2, 0}, {-2, 0}},
        {{1, 0}, {-2, 0}, {2, 0}},
        {{-1, 3}, {1, 0}, {2, 0}},
        {{1, 0}, {-1, 0xFFFF}, {2, 0}, {-2, 0}},
    };
    for (const auto& layout : layouts) {
        const VocBytes file = with_repeats(layout);
        VocInfo info;
        ASSERT_TRUE(voc_read_info(file.data(), static_cast<int64_t>(file.size()), info));
        // The flag true makes the endless repeat (0xFFFF) play once, as the listing counts it. At
        // 91 us a frame, the first layout has 1 + 3 + 1 = 5 frames, 455 us.
        EXPECT_NEAR(voc_info_played_seconds(info),
                    static_cast<double>(play_voc(file, 4096, true).sound_frames) * 91e-6, 1e-9);
    }
    VocBytes bomb = voc_file_header();
    // Count 9 means ten plays a level. 10^16 x 91 us is about 9.1 x 10^11 s, so the tolerance
    // below is near one part in a million.
    for (int i = 0; i < VOC_REPEAT_DEPTH + 1; ++i) voc_put_repeat(bomb, 9);
    voc_put_sound(bomb, 0xA5, VOC_CODEC_PCM8, std::vector<uint8_t>{1});
    for (int i = 0; i < VOC_REPEAT_DEPTH + 1; ++i) voc_put_repeat_end(bomb);
    VocInfo info;
    ASSERT_TRUE(voc_read_info(bomb.data(), static_cast<int64_t>(bomb.size()), info));
    EXPECT_NEAR(voc_info_played_seconds(info), 1e16 * 91e-6,
                1e6);  // 10^16 plays: the seventeenth level plays once
}

TEST(VocStream, EndlessRepeatRunsOnOrPlaysOnceWhenAsked) {
    const VocBytes file = with_repeats({{1, 0}, {-1, 0xFFFF}, {2, 0}, {3, 0}, {-2, 0}, {4, 0}});
    const PlayedVoc once = play_voc(file, 4096, true);
    EXPECT_EQ(once.samples, levels_to_samples({1, 2, 3, 4}));
    const PlayedVoc endless = play_voc(file, 4096, false, 1000);
    ASSERT_GE(endless.samples.size(), 900u);
    for (size_t i = 1; i < endless.samples.size(); ++i) {
        // Sample 0 is the level 1 ahead of the loop, so odd places hold 2 and even places 3.
        EXPECT_EQ(endless.samples[i], levels_to_samples({i % 2 ? 2 : 3})[0]) << i;
    }
}

TEST(VocStream, RepeatsDeeperThanTheStackPlayOnceAndKeepTheirEnds) {
    VocBytes file = voc_file_header();
    // With count 1 each, eighteen working loops would give 2^18 = 262,144 frames; the expected
    // figure is 2^16 = 65,536.
    for (int i = 0; i < VOC_REPEAT_DEPTH + 2; ++i) voc_put_repeat(file, 1);
    voc_put_sound(file, 0xA5, VOC_CODEC_PCM8, std::vector<uint8_t>{1});
    for (int i = 0; i < VOC_REPEAT_DEPTH + 2; ++i) voc_put_repeat_end(file);
    voc_put_end(file);
    // The sixteen loops that fit each double the sound; the two too deep add nothing.
    EXPECT_EQ(play_voc(file).sound_frames, int64_t{1} << VOC_REPEAT_DEPTH);
}

// The same samples come out whatever window the file is read through.
TEST(VocStream, WindowSizeDoesNotChangeTheSound) {
    VocBytes file = voc_file_header();
    std::vector<uint8_t> ramp(3001);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i * 7);
    voc_put_repeat(file, 1);
    voc_put_sound(file, 0xA5, VOC_CODEC_ADPCM3, ramp);
    voc_put_sound_ext(file, 8000, 16, 2, VOC_CODEC_PCM16, ramp);
    voc_put_repeat_end(file);
    voc_put_end(file);
    // A window of 65,536 bytes holds the whole file of some 6,000; windows of 100 and 4096 force
    // it to be read in parts.
    const PlayedVoc reference = play_voc(file, 1 << 16);
    // In one pass the ADPCM block gives the reference byte plus 3000 x 3 codes, 9001 frames, and
    // the 16-bit stereo block gives 3001 / 4 = 750 with one byte left over. The repeat doubles
    // 9751 to 19,502.
    EXPECT_EQ(reference.sound_frames, 2 * (1 + 3000 * 3 + 3001 / 4));
    for (int32_t window : {VOC_WINDOW_MIN, 100, 4096}) {
        EXPECT_EQ(play_voc(file, window).samples, reference.samples) << window;
    }
}

// No end block is added. A block is a type byte, a three-byte little-endian length and that many
// body bytes: 1, 3, 0, 0, 0xA5, 0, 10 is a sound with its time constant, codec 0 and one sample of
// level 10.
VocBytes raw_file(std::initializer_list<uint8_t> blocks) {
    VocBytes file = voc_file_header();
    file.insert(file.end(), blocks);
    return file;
}

// Damaged files play what is sound and end cleanly.
TEST(VocStream, DamagedFilesPlayWhatIsThere) {
    // A sound block whose fields cannot be used plays nothing, and a continuation after it has no
    // format to go by, so it is skipped too. In the two extended-block rows the single data byte
    // proves that mono was used: as stereo it would be half a frame and be dropped.
    struct Case {
        const char* name;
        VocBytes file;
        std::vector<int> levels;
    } cases[] = {
        {"no end block", raw_file({1, 3, 0, 0, 0xA5, 0, 10}), {10}},
        {"length past the end of the file", raw_file({1, 0xFF, 0xFF, 0xFF, 0xA5, 0, 10, 11}), {10, 11}},
        {"file ends in the fixed fields", raw_file({1, 4, 0, 0, 0xA5}), {}},
        {"file ends in a block header", raw_file({1, 3, 0, 0, 0xA5, 0, 10, 9, 0x20}), {10}},
        {"unknown type passed over", raw_file({0x42, 2, 0, 0, 1, 2, 1, 3, 0, 0, 0xA5, 0, 10, 0}), {10}},
        {"length too short for its fields", raw_file({1, 1, 0, 0, 0xA5, 2, 1, 0, 0, 20, 0}), {}},
        {"continuation with no sound before", raw_file({2, 2, 0, 0, 5, 6, 0}), {}},
        {"unknown codec, and its continuation", raw_file({1, 3, 0, 0, 0xA5, 9, 10, 2, 1, 0, 0, 11, 0}), {}},
        {"zero rate", raw_file({9, 13, 0, 0, 0, 0, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0, 10, 0}), {}},
        {"three channels", raw_file({9, 13, 0, 0, 0x40, 0x1F, 0, 0, 8, 3, 0, 0, 0, 0, 0, 0, 10, 0}), {}},
        {"stereo mode beyond 1: type 1 keeps its own format",
         raw_file({8, 4, 0, 0, 0, 0xD0, 0, 2, 1, 3, 0, 0, 0xA5, 0, 10, 0}),
         {10}},
        {"extended not followed by type 1 is dropped",
         raw_file({8, 4, 0, 0, 0, 0xD0, 0, 1, 5, 1, 0, 0, 0, 1, 3, 0, 0, 0xA5, 0, 10, 0}),
         {10}},
        {"sound after a short silence block", raw_file({3, 2, 0, 0, 1, 0, 1, 3, 0, 0, 0xA5, 0, 10, 0}), {10}},
    };
    for (const Case& c : cases) {
        // Damage must read the same whether the file fits the window or is fetched in pieces.
        for (int32_t window : {VOC_WINDOW_MIN, 4096}) {
            const PlayedVoc played = play_voc(c.file, window);
            EXPECT_EQ(played.samples, levels_to_samples(c.levels)) << c.name << " window " << window;
            EXPECT_EQ(played.ending, VOC_PIECE_END) << c.name;
        }
    }
}

TEST(VocStream, FirstBlockAtTheHeadersOffset) {
    VocBytes file = header_with(30, 0x010A, 0x1129);
    // Taken as a block, these bytes would announce a sound of length 3 and swallow the start of
    // the real one.
    file.insert(file.end(), {1, 3, 0, 0});  // junk the offset steps over
    voc_put_sound(file, 0xA5, VOC_CODEC_PCM8, std::vector<uint8_t>{42});
    EXPECT_EQ(play_voc(file).samples, levels_to_samples({42}));
}

TEST(VocStream, AFailingSourceEndsWithFailed) {
    struct Failing {
        static int32_t read_at(void*, int64_t position, uint8_t* buffer, int32_t count) {
            // Position 0 yields a short read of at most 40 bytes; a read from any later position
            // reports failure with a negative count.
            if (position > 0) return -1;
            const VocBytes file = voc_make_pcm8(8000, std::vector<uint8_t>(200, 0x90));
            const int32_t n = std::min<int32_t>(count, 40);
            std::memcpy(buffer, file.data(), static_cast<size_t>(n));
            return n;
        }
    };
    uint8_t window[VOC_WINDOW_MIN];
    VocStream stream;
    voc_stream_begin(stream, VocSource{Failing::read_at, nullptr}, window, sizeof window, VOC_HEADER_BYTES,
                     false);
    int16_t samples[64];
    VocPiece piece;
    VocPieceKind kind = VOC_PIECE_SOUND;
    int pieces = 0;
    while (kind == VOC_PIECE_SOUND && pieces++ < 100) kind = voc_stream_next(stream, samples, 64, piece);
    EXPECT_EQ(kind, VOC_PIECE_FAILED);
    // The failure is reported once; a further call finds the stream ended.
    EXPECT_EQ(voc_stream_next(stream, samples, 64, piece), VOC_PIECE_END);
}

TEST(VocInfo, ListsBlocksWithFormatAndDuration) {
    VocBytes file = voc_file_header(0x0114);
    voc_put_text(file, "hello");
    voc_put_sound(file, 0x9C, VOC_CODEC_ADPCM2, std::vector<uint8_t>(101, 0x11));  // 10 kHz, 401 samples
    voc_put_continue(file, std::vector<uint8_t>(50, 0x11));                        // 200 more
    voc_put_silence(file, 5000, 0x9C);
    voc_put_marker(file, 77);
    voc_put_repeat(file, 3);
    voc_put_extended(file, voc_time_constant16_for(11025, 2), VOC_CODEC_PCM8, true);
    voc_put_sound(file, 0, 0, std::vector<uint8_t>(11025 * 2, 0x80));
    voc_put_repeat_end(file);
    // The length says 32 bytes but 16 follow: 12 of fixed fields and 4 of data, which make 2
    // frames of 16-bit mono.
    file.insert(file.end(), {9, 0x20, 0, 0});  // type 9 whose data runs past the end
    file.insert(file.end(), {0x40, 0x1F, 0, 0, 16, 1, 4, 0, 0, 0, 0, 0, 1, 2, 3, 4});
    VocInfo info;
    ASSERT_TRUE(voc_read_info(file.data(), static_cast<int64_t>(file.size()), info));
    EXPECT_EQ(info.header.version, 0x0114);
    EXPECT_FALSE(info.has_end_block);
    // The listing has an entry for each block, extended and repeat blocks included, unlike the
    // pieces of a play, so the indices below are positions in the file.
    ASSERT_EQ(info.blocks.size(), 10u);
    EXPECT_EQ(info.blocks[0].text, "hello");
    // The reference byte counts once and the other 100 bytes hold four codes each, 1 + 400. The
    // continuation has no reference byte, so its 50 bytes give exactly 200.
    EXPECT_EQ(info.blocks[1].frames, 401);
    EXPECT_DOUBLE_EQ(info.blocks[1].seconds, 0.0401);
    EXPECT_EQ(info.blocks[2].frames, 200);
    EXPECT_EQ(info.blocks[2].codec, VOC_CODEC_ADPCM2);
    EXPECT_DOUBLE_EQ(info.blocks[3].seconds, 0.5);
    EXPECT_EQ(info.blocks[4].block.marker, 77);
    EXPECT_EQ(info.blocks[5].block.repeat_count, 3);
    EXPECT_EQ(info.blocks[7].channels, 2);
    EXPECT_EQ(info.blocks[7].frames, 11025);
    // Only near 1 s, since 256,000,000 / 22,050 is not whole and the 16-bit constant cannot hold
    // 11,025 Hz exactly.
    EXPECT_NEAR(info.blocks[7].seconds, 1.0, 1e-4);
    EXPECT_TRUE(info.blocks[9].truncated);
    EXPECT_EQ(info.blocks[9].frames, 2);
    // The offset is that of the block's type byte: 4 bytes of block header and the 16 after them
    // reach the end of the file.
    EXPECT_EQ(info.blocks[9].block.offset, static_cast<int64_t>(file.size()) - 20);
}

}  // namespace
