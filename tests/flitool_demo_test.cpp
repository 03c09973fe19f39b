// SPDX-License-Identifier: MIT
// The bundled demo: what `flitool demo` writes, read back with our reader and
// the VOC block parser, and played by trelk as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "anim/reader.h"
#include "anim/screen.h"
#include "tests/built_programs.h"
#include "tests/disk_audio.h"
#include "tests/fli_fixture.h"
#include "tests/program_run.h"
#include "tools/demo/demo_animation.h"
#include "tools/demo/demo_tune.h"
#include "voc/voc_blocks.h"
#include "voc/voc_format.h"

namespace {

struct Picture {
    std::vector<uint8_t> pixels, colors;
    bool operator==(const Picture&) const = default;
};

Picture picture_of(const Screen* screen) {
    return {std::vector<uint8_t>(screen->pixels, screen->pixels + screen->pixel_count),
            std::vector<uint8_t>(screen->color_map, screen->color_map + 768)};
}

class FlitoolDemo : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fixture_temp_dir();
        made = run_program({flitool_program(), "demo", dir + "/demo"}, {}, dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string dir;
    ProgramRun made;
};

// One pass and then the ring frame: the frames move (pixels and colours
// both change from frame to frame) and the ring frame brings back frame 1.
TEST_F(FlitoolDemo, AnimationMovesAndLoopsThroughItsRingFrame) {
    ASSERT_EQ(made.exit_status, 0) << made.err;
    FliHeader header;
    const int16_t handle = anim_open((dir + "/demo/demo.fli").c_str(), &header);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(header.frames, DEMO_FRAMES);
    EXPECT_EQ(header.speed, DEMO_SPEED);
    EXPECT_EQ(header.flags, 3);
    EXPECT_EQ(header.size, std::filesystem::file_size(dir + "/demo/demo.fli"));
    EXPECT_GT(demo_pass_seconds(), 3.0) << "several seconds of animation";

    Screen* screen = screen_alloc_full();
    ASSERT_NE(screen, nullptr);
    std::vector<Picture> pictures;
    for (int record = 0; record <= DEMO_FRAMES; ++record) {
        ASSERT_EQ(anim_read_frame(static_cast<FileHandle>(handle), screen, 0), ERR_OK) << "record " << record;
        pictures.push_back(picture_of(screen));
    }
    file_close(static_cast<FileHandle>(handle));
    screen_free(screen);

    for (int frame = 1; frame < DEMO_FRAMES; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_NE(pictures[frame].pixels, pictures[frame - 1].pixels);
        EXPECT_NE(pictures[frame].colors, pictures[frame - 1].colors);
    }
    EXPECT_EQ(pictures[DEMO_FRAMES], pictures[0]) << "the ring frame restores frame 1";
    // The loop is seamless: the last frame is as far from frame 1 as any
    // frame is from the next, not a jump back.
    size_t largest_step = 0, last_to_first = 0;
    for (int frame = 1; frame <= DEMO_FRAMES; ++frame) {
        const auto& a = pictures[frame - 1].pixels;
        const auto& b = pictures[frame % DEMO_FRAMES].pixels;
        size_t differing = 0;
        for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
        if (frame == DEMO_FRAMES)
            last_to_first = differing;
        else
            largest_step = std::max(largest_step, differing);
    }
    EXPECT_LE(last_to_first, largest_step * 11 / 10);
}

TEST_F(FlitoolDemo, TuneUsesSeveralBlockKindsAndLastsAboutTenSeconds) {
    ASSERT_EQ(made.exit_status, 0) << made.err;
    FixtureBytes voc;
    ASSERT_TRUE(fixture_read_file(dir + "/demo/demo.voc", &voc));
    VocHeader header;
    ASSERT_TRUE(voc_check_header(voc.data(), static_cast<int32_t>(voc.size()), header));

    std::multiset<uint8_t> types;
    const double sound_rate_hz = voc_rate_hz(voc_rate_from_time_constant(DEMO_TUNE_TIME_CONSTANT));
    double seconds = 0;
    int64_t offset = header.data_offset;
    VocBlock block;
    while (offset < static_cast<int64_t>(voc.size()) &&
           voc_parse_block(voc.data() + offset, static_cast<int32_t>(voc.size() - offset), offset, block)) {
        types.insert(block.type);
        if (block.type == VOC_BLOCK_END) break;
        if (block.type == VOC_BLOCK_SOUND || block.type == VOC_BLOCK_CONTINUE)
            seconds += block.data_length / sound_rate_hz;
        if (block.type == VOC_BLOCK_SILENCE) seconds += block.silence_frames / voc_rate_hz(block.rate);
        offset = block.next_offset;
    }
    EXPECT_EQ(block.type, VOC_BLOCK_END) << "the data ends with an end block";
    EXPECT_EQ(block.next_offset, static_cast<int64_t>(voc.size()));
    for (const uint8_t type :
         {VOC_BLOCK_SOUND, VOC_BLOCK_CONTINUE, VOC_BLOCK_SILENCE, VOC_BLOCK_MARKER, VOC_BLOCK_TEXT})
        EXPECT_GT(types.count(type), 0u) << "block type " << int(type);
    EXPECT_NEAR(seconds, demo_tune_seconds(), 0.001);
    EXPECT_GT(seconds, 9.0);
    EXPECT_LT(seconds, 11.0);
    // The voice outlasts two passes of the animation, so the player goes
    // through the ring frame.
    EXPECT_GT(seconds, 2 * demo_pass_seconds());
}

TEST_F(FlitoolDemo, TrelkPlaysTheDemoToTheEndOfTheTune) {
    ASSERT_EQ(made.exit_status, 0) << made.err;
    const std::string disk = dir + "/device.raw";
    const ProgramRun played = run_program(
        {trelk_program(), dir + "/demo/demo.fli", dir + "/demo/demo.voc"},
        {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", disk}}, dir);
    EXPECT_EQ(played.exit_status, 0);
    EXPECT_EQ(played.out, "");
    // SDL's disk driver announces itself on standard error; nothing else may.
    std::istringstream err(played.err);
    for (std::string line; std::getline(err, line);) EXPECT_TRUE(line.starts_with("CRITICAL: ")) << line;
    // By the device's own count of frames: the tune starts at once, sounds
    // for its whole length, and the device closes a few buffers after it (the
    // silence that lets the last of the voice out). The wall clock only
    // bounds it from below, since a busy machine makes the run longer.
    const DiskAudioSpan span = disk_audio_span(s16_stereo_samples(disk));
    EXPECT_LT(span.first_sound, 0.1);
    EXPECT_NEAR(span.last_sound - span.first_sound, demo_tune_seconds(), 0.05);
    EXPECT_LT(span.total - span.last_sound, 0.25) << "the run went on after the tune";
    EXPECT_GT(played.seconds, demo_tune_seconds() * 0.93);
}

// A failed run leaves what was in the directory: here demo.voc cannot be
// written (a directory holds its name), so demo.fli keeps its old contents
// and no temporary file stays behind.
TEST(FlitoolDemoRefusal, FailureLeavesExistingFilesAlone) {
    const std::string dir = fixture_temp_dir();
    ASSERT_TRUE(fixture_write_file(dir + "/demo.fli", {'o', 'l', 'd'}));
    std::filesystem::create_directory(dir + "/demo.voc");
    const ProgramRun made = run_program({flitool_program(), "demo", "--force", dir}, {}, dir);
    EXPECT_EQ(made.exit_status, 1);
    EXPECT_EQ(std::count(made.err.begin(), made.err.end(), '\n'), 1) << made.err;
    EXPECT_NE(made.err.find("demo.voc"), std::string::npos) << made.err;
    FixtureBytes old;
    ASSERT_TRUE(fixture_read_file(dir + "/demo.fli", &old));
    EXPECT_EQ(old, (FixtureBytes{'o', 'l', 'd'}));
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    names.erase("stdout.txt");
    names.erase("stderr.txt");
    EXPECT_EQ(names, (std::set<std::string>{"demo.fli", "demo.voc"}));
    std::filesystem::remove_all(dir);
}

}  // namespace
