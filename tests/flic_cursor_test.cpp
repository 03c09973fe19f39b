// SPDX-License-Identifier: MIT
// The player cursor: frames in play order through the ring frame, seeking
// to a place in that order, damaged records, and the same frames from a
// file as from its bytes in memory.
#include "anim/flic_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fli_fixture.h"

namespace {

namespace fs = std::filesystem;

std::vector<FixtureImage> images(int count) {
    std::vector<FixtureImage> out;
    for (int k = 0; k < count; ++k) out.push_back(fixture_test_image(k));
    return out;
}

// The cursor's picture against a fixture image.
bool shows(const FlicCursor& cursor, const FixtureImage& image) {
    const FlicCanvas* canvas = flic_cursor_canvas(&cursor);
    return std::equal(image.pixels.begin(), image.pixels.end(), canvas->pixels) &&
           std::equal(image.colors.begin(), image.colors.end(), canvas->color_map);
}

FixtureBytes picture_of(const FlicCursor& cursor) {
    const FlicCanvas* canvas = flic_cursor_canvas(&cursor);
    FixtureBytes out(FIXTURE_PIXELS + FIXTURE_COLOR_BYTES);
    std::copy(canvas->pixels, canvas->pixels + FIXTURE_PIXELS, out.begin());
    std::copy(canvas->color_map, canvas->color_map + FIXTURE_COLOR_BYTES, out.begin() + FIXTURE_PIXELS);
    return out;
}

class FlicCursorTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = fixture_temp_dir(); }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const FixtureBytes& bytes) {
        const std::string path = dir_ + "/f" + std::to_string(count_++) + ".fli";
        EXPECT_TRUE(fixture_write_file(path, bytes));
        return path;
    }
    std::string dir_;
    int count_ = 0;
};

// Frame after frame in play order, from a file and from the same bytes in
// memory: the image each shows (by its index), the frame on hand, and the
// first code other than ERR_OK.
TEST_F(FlicCursorTest, FramesComeInPlayOrderThroughTheRingFrame) {
    struct Case {
        const char* name;
        int frames;
        bool ring;
        std::vector<int> shown;    // image index after each step
        std::vector<int> on_hand;  // flic_cursor_frame after each step
        ErrCode end;               // after the steps, ERR_OK when there is no end
    };
    const Case cases[] = {
        {"three frames and the ring", 3, true, {0, 1, 2, 0, 1, 2, 0, 1}, {1, 2, 3, 1, 2, 3, 1, 2}, ERR_OK},
        {"one frame and the ring", 1, true, {0, 0, 0, 0}, {1, 1, 1, 1}, ERR_OK},
        {"three frames, no ring", 3, false, {0, 1, 2}, {1, 2, 3}, ERR_SHORT_FILE},
    };
    for (const Case& c : cases) {
        const FixtureBytes file = fixture_animation(images(c.frames), 5, FixturePixelChunk::LC, c.ring);
        const std::vector<FixtureImage> want = images(c.frames);
        FlicCursor from_path;
        ASSERT_EQ(flic_cursor_open(write(file).c_str(), &from_path), ERR_OK) << c.name;
        const FlicSource source = flic_memory_source(file.data(), static_cast<int32_t>(file.size()));
        FlicCursor from_memory;
        ASSERT_EQ(flic_cursor_open_source(&source, &from_memory), ERR_OK) << c.name;
        EXPECT_EQ(flic_cursor_frame(&from_path), 0) << c.name;
        for (size_t k = 0; k < c.shown.size(); ++k) {
            ASSERT_EQ(flic_cursor_next(&from_path), ERR_OK) << c.name << ", step " << k;
            ASSERT_EQ(flic_cursor_next(&from_memory), ERR_OK) << c.name << ", step " << k;
            EXPECT_TRUE(shows(from_path, want[static_cast<size_t>(c.shown[k])])) << c.name << ", step " << k;
            EXPECT_EQ(flic_cursor_frame(&from_path), c.on_hand[k]) << c.name << ", step " << k;
            EXPECT_TRUE(picture_of(from_path) == picture_of(from_memory)) << c.name << ", step " << k;
        }
        if (c.end != ERR_OK) {
            const FixtureBytes before = picture_of(from_path);
            EXPECT_EQ(flic_cursor_next(&from_path), c.end) << c.name;
            EXPECT_EQ(flic_cursor_next_record(&from_path), c.frames) << c.name << ": the ring frame's record";
            EXPECT_TRUE(picture_of(from_path) == before) << c.name;
            EXPECT_EQ(from_path.shown, static_cast<int64_t>(c.shown.size())) << c.name;
        }
        flic_cursor_close(&from_path);
        flic_cursor_close(&from_memory);
    }
}

// Seeking to any place in play order, from ahead of it and from behind it,
// shows what playing there from the start shows.
TEST_F(FlicCursorTest, SeekingShowsWhatPlayingThereShows) {
    const FixtureBytes file = fixture_animation(images(4), 5, FixturePixelChunk::BRUN);
    const std::string path = write(file);
    constexpr int64_t LAST = 12;  // past the second ring frame
    std::vector<FixtureBytes> played;
    FlicCursor player;
    ASSERT_EQ(flic_cursor_open(path.c_str(), &player), ERR_OK);
    for (int64_t k = 1; k <= LAST; ++k) {
        ASSERT_EQ(flic_cursor_next(&player), ERR_OK);
        played.push_back(picture_of(player));
    }
    flic_cursor_close(&player);

    FlicCursor cursor;
    ASSERT_EQ(flic_cursor_open(path.c_str(), &cursor), ERR_OK);
    for (const int64_t from : {int64_t{1}, int64_t{6}, LAST}) {
        for (int64_t to = 1; to <= LAST; ++to) {
            ASSERT_EQ(flic_cursor_seek(&cursor, from), ERR_OK);
            ASSERT_EQ(flic_cursor_seek(&cursor, to), ERR_OK) << from << " to " << to;
            EXPECT_EQ(cursor.shown, to);
            EXPECT_TRUE(picture_of(cursor) == played[static_cast<size_t>(to - 1)]) << from << " to " << to;
        }
    }
    // By frame of a pass: frame 1 after frame 4 comes through the ring frame
    // and the pass goes on; frame 2 from frame 4 starts again.
    const std::vector<FixtureImage> want = images(4);
    ASSERT_EQ(flic_cursor_seek_frame(&cursor, 4), ERR_OK);
    ASSERT_EQ(flic_cursor_seek_frame(&cursor, 1), ERR_OK);
    EXPECT_TRUE(shows(cursor, want[0]));
    const int64_t after_ring = cursor.shown;
    ASSERT_EQ(flic_cursor_seek_frame(&cursor, 3), ERR_OK);
    EXPECT_EQ(cursor.shown, after_ring + 2) << "on from the ring frame";
    EXPECT_TRUE(shows(cursor, want[2]));
    ASSERT_EQ(flic_cursor_seek_frame(&cursor, 2), ERR_OK);
    EXPECT_EQ(cursor.shown, 2) << "back by starting again";
    EXPECT_TRUE(shows(cursor, want[1]));
    EXPECT_EQ(flic_cursor_seek_frame(&cursor, 5), ERR_SEEK);
    EXPECT_EQ(flic_cursor_seek_frame(&cursor, 0), ERR_SEEK);
    flic_cursor_close(&cursor);
}

// A damaged record stops the cursor before it with the reader's code: the
// picture stays, the next step tries the same record, and going back still
// works.
TEST_F(FlicCursorTest, ADamagedRecordStopsTheCursorBeforeIt) {
    const FixtureBytes whole = fixture_animation(images(3), 5);
    const std::vector<size_t> ends = fixture_record_ends(whole);
    ASSERT_GE(ends.size(), 3u);
    FixtureBytes bad_magic = whole;
    bad_magic[ends[0] + 4] ^= 0xFF;  // frame 2's record magic
    const FixtureBytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(ends[1] - 5));
    struct Case {
        const char* name;
        FixtureBytes file;
        ErrCode code;
    };
    const Case cases[] = {{"frame 2 not a frame", bad_magic, ERR_DAMAGED},
                          {"frame 2 cut short", cut, ERR_SHORT_FILE}};
    const std::vector<FixtureImage> want = images(3);
    for (const Case& c : cases) {
        FlicCursor cursor;
        ASSERT_EQ(flic_cursor_open(write(c.file).c_str(), &cursor), ERR_OK) << c.name;
        ASSERT_EQ(flic_cursor_next(&cursor), ERR_OK) << c.name;
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(flic_cursor_next(&cursor), c.code) << c.name;
            EXPECT_EQ(flic_cursor_next_record(&cursor), 1) << c.name;
            EXPECT_EQ(flic_cursor_frame(&cursor), 1) << c.name;
            EXPECT_TRUE(shows(cursor, want[0])) << c.name;
        }
        EXPECT_EQ(flic_cursor_seek_frame(&cursor, 3), c.code) << c.name;
        ASSERT_EQ(flic_cursor_seek(&cursor, 1), ERR_OK) << c.name;
        EXPECT_TRUE(shows(cursor, want[0])) << c.name;
        flic_cursor_close(&cursor);
    }
}

}  // namespace
