// SPDX-License-Identifier: MIT
// Debian's ffmpeg as an outside decoder: the images it makes of our fixture
// files, in RGB, must equal flitool dump's states seen through the DAC's
// 6-bit to 8-bit expansion. ffmpeg shows every frame record, the ring frame
// included, so its frames and dump's states correspond one to one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/built_programs.h"
#include "tests/fli_fixture.h"
#include "tests/program_run.h"

namespace {

// One dumped state is 320 x 200 colour indexes, then 256 colours of three levels each (768 bytes).
constexpr size_t STATE_BYTES = 64000 + 768;
constexpr size_t RGB_FRAME_BYTES = 64000 * 3;

// The top two bits are repeated at the bottom so that the range is filled: 63 gives 252 | 3 = 255,
// where a shift alone would stop at 252.
uint8_t expand(uint8_t level) {
    return static_cast<uint8_t>((level << 2) | (level >> 4));
}

struct OracleFile {
    const char* name;
    FixtureBytes bytes;
};

// Frames 1 to 4 with one chunk type of each kind in turn, and changes that
// make the LC packets skip more than 255 pixels and leave lines out.
FixtureBytes every_chunk_type() {
    FixtureImage first = fixture_test_image(0);
    FixtureImage second = fixture_test_image(1);
    // Stands for the state after the second record: its pixels all zero but its colours those of
    // the second image, from which the third record's colour delta has to start.
    FixtureImage cleared = second;
    cleared.pixels.assign(64000, 0);
    FixtureImage third = fixture_test_image(2);
    FixtureImage fourth = third;
    for (int y : {3, 4, 9, 150}) {
        fourth.pixels[y * 320 + 2] ^= 0x55;
        fourth.pixels[y * 320 + 300] ^= 0x0F;
    }
    // The order matters: each delta is made against the picture or colours that the record before
    // it leaves. The last record holds a whole picture and all colours, so it leads back to the
    // first image from any state.
    std::vector<FixtureBytes> records = {
        fixture_frame({fixture_chunk(11, fixture_color_full(first.colors)),
                       fixture_chunk(15, fixture_brun(first.pixels), true)}),
        fixture_frame({fixture_chunk(13, {}),
                       fixture_chunk(11, fixture_color_delta(first.colors, second.colors), true)}),
        fixture_frame({fixture_chunk(16, fixture_copy(third.pixels)),
                       fixture_chunk(11, fixture_color_delta(cleared.colors, third.colors), true)}),
        fixture_frame({fixture_chunk(12, fixture_lc(third.pixels, fourth.pixels), true)}),
        fixture_frame({fixture_chunk(15, fixture_brun(first.pixels), true),
                       fixture_chunk(11, fixture_color_full(first.colors))}),
    };
    // Four frames are counted for five records, the fifth being the ring frame.
    return fixture_file(4, 3, records);
}

std::vector<FixtureImage> images(int first, int n) {
    std::vector<FixtureImage> out;
    for (int i = first; i < first + n; ++i) out.push_back(fixture_test_image(i));
    return out;
}

class FfmpegOracle : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here keeps the test body from running, but TearDown still runs, with dir_ left
        // empty.
        if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
        dir_ = fixture_temp_dir();
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    std::string dir_;
};

TEST_F(FfmpegOracle, DumpStatesMatchFfmpegsFrames) {
    const OracleFile files[] = {
        {"delta frames", fixture_animation(images(0, 6), 5)},
        {"whole-image copies", fixture_animation(images(3, 4), 5, FixturePixelChunk::COPY)},
        {"byte-run frames", fixture_animation(images(7, 4), 5, FixturePixelChunk::BRUN)},
        {"no ring frame", fixture_animation(images(1, 3), 5, FixturePixelChunk::LC, false)},
        {"one frame and its ring", fixture_animation(images(9, 1), 5)},
        {"every chunk type", every_chunk_type()},
    };
    for (const OracleFile& file : files) {
        std::string path = dir_ + "/oracle.fli";
        ASSERT_TRUE(fixture_write_file(path, file.bytes));
        ProgramRun ours = run_program({flitool_program(), "dump", path}, {}, dir_, 60);
        ASSERT_EQ(ours.exit_status, 0) << file.name << ": " << ours.err;
        // Raw video on standard output has no headers: the frames lie end to end, so the size
        // alone tells how many there are.
        ProgramRun theirs = run_program(
            {"/usr/bin/env", "ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
            {}, dir_, 60);
        ASSERT_EQ(theirs.exit_status, 0) << file.name << ": " << theirs.err;

        size_t states = ours.out.size() / STATE_BYTES;
        // Without this, an empty dump and an empty ffmpeg output would agree and the loop would
        // pass without comparing anything.
        ASSERT_GT(states, 0u) << file.name;
        // Has to stop the test on a difference, because the loop below reads one RGB frame for
        // every state.
        ASSERT_EQ(theirs.out.size(), states * RGB_FRAME_BYTES) << file.name;
        for (size_t k = 0; k < states; ++k) {
            const auto* state = reinterpret_cast<const uint8_t*>(ours.out.data()) + k * STATE_BYTES;
            const uint8_t* colors = state + 64000;
            const auto* rgb = reinterpret_cast<const uint8_t*>(theirs.out.data()) + k * RGB_FRAME_BYTES;
            int mismatches = 0;
            // Gives up on a record after three wrong pixels, so that a wholly different picture
            // does not flood the log.
            for (size_t i = 0; i < 64000 && mismatches < 3; ++i) {
                // The pixel is an index into the colours of its own state; index 255 lands on byte
                // 765, the last triple of the 768.
                const uint8_t* level = colors + 3 * state[i];
                for (int c = 0; c < 3; ++c) {
                    if (expand(level[c]) != rgb[3 * i + c]) {
                        ADD_FAILURE() << file.name << ", record " << k + 1 << ", pixel (" << i % 320 << ", "
                                      << i / 320 << ") channel " << c << ": ours " << int{expand(level[c])}
                                      << ", ffmpeg " << int{rgb[3 * i + c]};
                        // Counted once a pixel: the break leaves the channel loop, so a pixel
                        // wrong in all three channels is reported for the first only.
                        ++mismatches;
                        break;
                    }
                }
            }
        }
    }
}

}  // namespace
