// SPDX-License-Identifier: MIT
// flitool play's parts apart from the window: the timeline and its keys, the
// shown shape, decoding to any frame, and screenshots.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "animwrite/flc_create.h"
#include "tests/fli_fixture.h"
#include "tools/media/png_io.h"
#include "tools/play/play_animation.h"
#include "tools/play/play_keys.h"
#include "tools/play/play_screenshot.h"
#include "tools/play/play_timeline.h"
#include "tools/play/play_view.h"

namespace {

// ---- timeline

struct Change {
    int step;  // in hundredths of a second
    // Counted from 1, and read after the tick, so it is the frame that has just gone up.
    int32_t position;
    // Lets a test compare two whole lists of changes at once, so a missing, extra or mistimed
    // change fails it.
    bool operator==(const Change&) const = default;
};

// One schedule to play through: the test feeds the ticks to a fresh timeline and compares what it
// reports with the last two fields. A passes value of 0 means the timeline has no end.
struct TimelineCase {
    const char* name;
    int32_t frames;
    int32_t passes;
    std::vector<int> ticks;       // times the loop wakes, in hundredths
    std::vector<Change> changes;  // what goes up when
    int finished_at;              // first tick at which it has finished, -1 never
};

// The ticks are hundredths while the timeline counts in seconds, with 0.1 s a frame set by the
// test body. In the stall case, the wake at 100 moves on by a single frame, 2 to 3, and the next
// is due 10 later at 110, so the wake at 105 changes nothing. In the late case, the wake at 15
// does not push the following frame from 20 to 25.
const TimelineCase TIMELINE_CASES[] = {
    // 10 hundredths a frame: 1, 2, 3, then the ring frame's 1 and the second pass.
    {"TwoPassesOfThree",
     3,
     2,
     {10, 20, 30, 40, 50, 60, 70},
     {{10, 2}, {20, 3}, {30, 1}, {40, 2}, {50, 3}},
     60},
    {"OneFrameStaysUntilItsPasses", 1, 3, {10, 20, 25, 30}, {{10, 1}, {20, 1}}, 30},
    {"NoEndWithoutPasses", 2, 0, {10, 20, 30, 40}, {{10, 2}, {20, 1}, {30, 2}, {40, 1}}, -1},
    // Waking late shows the due frame and keeps the schedule: 3 is due at 20.
    {"LateWakeKeepsTheSchedule", 4, 0, {15, 20, 29, 30}, {{15, 2}, {20, 3}, {30, 4}}, -1},
    // A stall of many intervals goes on from where it ended, one frame on.
    {"StallRestartsTheSchedule", 5, 0, {10, 100, 105, 110}, {{10, 2}, {100, 3}, {110, 4}}, -1},
};

class TimelineTest : public ::testing::TestWithParam<TimelineCase> {};

// Drives the timeline as a waking loop would and notes two things apart: the ticks that report a
// new frame, and the first tick that finds it finished. The tick that ends the last pass is not a
// change: with two passes of three frames, tick 60 finishes and frame 3 stays up.
TEST_P(TimelineTest, FramesGoUpOnTimeAndPassesEnd) {
    const TimelineCase& c = GetParam();
    PlayTimeline timeline = play_timeline_begin(c.frames, 0.1, c.passes, 0.0);
    EXPECT_EQ(timeline.position, 1);
    std::vector<Change> changes;
    int finished_at = -1;
    for (int tick : c.ticks) {
        // The nudge keeps a tick meant for a frame's due instant from landing just before it
        // through rounding. In doubles 0.1 + 0.1 + 0.1 comes out a little above 0.3, so a bare 30
        // / 100.0 could count as early.
        const double now = tick / 100.0 + 1e-9;
        // A true result does not have to mean another position: the one-frame case reports ticks
        // 10 and 20 with position 1 both times, as its passes begin again.
        if (play_timeline_tick(timeline, now)) changes.push_back({tick, timeline.position});
        // Ticks go on after the end, such as 70 in the first case, so only the first finished one
        // is kept. They also show that a finished timeline reports no further changes.
        if (timeline.finished && finished_at < 0) finished_at = tick;
    }
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(finished_at, c.finished_at);
}

// The case names become part of the test names, which googletest limits to letters, digits and
// underscores and requires to be unique.
INSTANTIATE_TEST_SUITE_P(Schedules, TimelineTest, ::testing::ValuesIn(TIMELINE_CASES),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Timeline, PauseHoldsTheFrameAndStepsWrapBothWays) {
    PlayTimeline timeline = play_timeline_begin(3, 0.1, 0, 0.0);
    EXPECT_FALSE(play_timeline_step_forward(timeline)) << "steps only while paused";
    // Pausing at 0.04 leaves 0.06 of frame 1's interval. That remainder is what the resume at 5.0
    // must hand back, making frame 2 due at 5.06, just before the tick at 5.061.
    play_timeline_toggle_pause(timeline, 0.04);
    EXPECT_FALSE(play_timeline_tick(timeline, 5.0));
    EXPECT_EQ(timeline.position, 1);
    // Frame 1's due time is long past at 5.0, yet the wait comes out as 0 and not negative. A
    // paused caller must not take it as a reason to tick.
    EXPECT_DOUBLE_EQ(play_timeline_wait_s(timeline, 5.0), 0.0) << "the due time is the caller's to ignore";
    // Resuming gives the frame what was left of its interval.
    play_timeline_toggle_pause(timeline, 5.0);
    EXPECT_NEAR(play_timeline_wait_s(timeline, 5.0), 0.06, 1e-9);
    EXPECT_TRUE(play_timeline_tick(timeline, 5.061));
    EXPECT_EQ(timeline.position, 2);

    // Frame 2 went up on a due time of 5.06, so about 0.09 of its interval is left here. The whole
    // 0.1 expected after the steps shows that stepping replaces this remainder.
    play_timeline_toggle_pause(timeline, 5.07);
    // The walk starts from frame 2 and crosses the ends both ways: forward from 3 to 1, and back
    // from 1 to 3.
    const std::vector<std::pair<bool, int32_t>> steps = {{true, 3},  {true, 1},  {false, 3},
                                                         {false, 2}, {false, 1}, {false, 3}};
    for (auto [forward, expected] : steps) {
        EXPECT_TRUE(forward ? play_timeline_step_forward(timeline) : play_timeline_step_back(timeline));
        EXPECT_EQ(timeline.position, expected);
    }
    // After a step the frame gets a whole interval.
    play_timeline_toggle_pause(timeline, 9.0);
    EXPECT_NEAR(play_timeline_wait_s(timeline, 9.0), 0.1, 1e-9);
}

TEST(Timeline, RestartBeginsThePassesAgain) {
    PlayTimeline timeline = play_timeline_begin(2, 0.1, 2, 0.0);
    // Shows frames 2, 1 and 2, so one pass is done and the second is on its last frame. Without
    // the restart, the next due tick would end the timeline.
    for (double t : {0.1, 0.2, 0.3}) play_timeline_tick(timeline, t + 1e-9);
    EXPECT_EQ(timeline.passes_done, 1);
    play_timeline_restart(timeline, 1.0);
    EXPECT_EQ(timeline.position, 1);
    EXPECT_EQ(timeline.passes_done, 0);
    // Two whole passes from the restart: 1, 2, 1, 2, then the end.
    int changes = 0;
    // Four rounds run, at 1.1, 1.2, 1.3 and 1.4: three change the frame and the fourth only
    // finishes. The bound is 1.45 so that rounding in the repeated addition cannot drop the fourth
    // or let in a fifth.
    for (double t = 1.1; t < 1.45 && !timeline.finished; t += 0.1)
        changes += play_timeline_tick(timeline, t + 1e-9);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(timeline.finished);
    EXPECT_EQ(timeline.position, 2) << "the last frame stays up at the end";
}

// Checks where a seek lands, what it returns once the wish is held within the passes, and how the
// count of passes follows. For example, 1.05 s is two passes of 0.4 s and 0.25 s more, which is
// frame 3 with two passes done.
TEST(Timeline, SeekGoesToTheFrameOfATimeWithinThePasses) {
    struct SeekCase {
        int32_t passes;
        double from_s;  // elapsed when the seek is made
        double to_s;
        double reached_s;
        int32_t position, passes_done;
    };
    // 4 frames a tenth of a second apart: a pass lasts 0.4 s.
    const SeekCase cases[] = {
        {0, 0.0, 0.25, 0.25, 3, 0},     {0, 0.0, 0.3, 0.3, 4, 0},   // on a frame's own instant: that frame
        {0, 0.0, 1.05, 1.05, 3, 2},     {0, 0.5, -3.0, 0.0, 1, 0},  // not before the start
        {2, 0.0, 5.0, 0.75, 4, 1},  // not past the last frame of the last pass
        {2, 0.72, 0.72 - 1, 0.0, 1, 0},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.to_s);
        // The clock starts at 10.0 and not 0, so mixing up clock time and elapsed time would show.
        PlayTimeline timeline = play_timeline_begin(4, 0.1, c.passes, 10.0);
        // This first seek only sets the starting place. From 0.5 s one pass is already done, so
        // the seek to -3.0 has to take the count back to 0 as well as the position to 1.
        play_timeline_seek(timeline, c.from_s, 10.0);
        EXPECT_NEAR(play_timeline_elapsed_s(timeline, 10.0), c.from_s, 1e-9);
        EXPECT_NEAR(play_timeline_seek(timeline, c.to_s, 10.0), c.reached_s, 1e-9);
        EXPECT_EQ(timeline.position, c.position);
        EXPECT_EQ(timeline.passes_done, c.passes_done);
        // Even the seek far past the end leaves the timeline running: two passes last 0.8 s, and
        // the 0.75 s reached falls inside the last frame's stretch from 0.7 to 0.8.
        EXPECT_FALSE(timeline.finished);
        // The rest of the frame's interval is still to come, and time goes on from there.
        EXPECT_NEAR(play_timeline_elapsed_s(timeline, 10.02), c.reached_s + 0.02, 1e-9);
    }
}

TEST(Timeline, SeekWhilePausedStaysPausedAndResumesWhereItWent) {
    PlayTimeline timeline = play_timeline_begin(4, 0.1, 0, 0.0);
    play_timeline_toggle_pause(timeline, 0.05);
    // 0.23 s lies in frame 3, which lasts from 0.2 to 0.3, so 0.07 is left to play. After the
    // resume at 9.0, frame 4 is due at 9.07, and the tick at 9.071 shows it.
    play_timeline_seek(timeline, 0.23, 7.0);
    EXPECT_TRUE(timeline.paused);
    EXPECT_FALSE(play_timeline_tick(timeline, 9.0));
    EXPECT_NEAR(play_timeline_elapsed_s(timeline, 9.0), 0.23, 1e-9) << "paused time does not count";
    play_timeline_toggle_pause(timeline, 9.0);
    EXPECT_TRUE(play_timeline_tick(timeline, 9.071));
    EXPECT_EQ(timeline.position, 4);
}

// ---- keys

TEST(Keys, EachKeyDoesItsOneThing) {
    struct KeyCase {
        SDL_Keycode key;
        uint16_t modifiers;
        bool repeat;
        PlayAction action;
    };
    // Repeat marks the events a held key sends. Steps, seeks and volume take them, so holding the
    // key keeps going, while pause, mute, full screen and screenshot ignore them, or a held key
    // would flip back and forth or write picture after picture. Return needs either Alt key to
    // act.
    const KeyCase cases[] = {
        {SDLK_ESCAPE, 0, false, PlayAction::QUIT},
        {SDLK_q, 0, false, PlayAction::QUIT},
        {SDLK_SPACE, 0, false, PlayAction::PAUSE},
        {SDLK_p, 0, false, PlayAction::PAUSE},
        {SDLK_SPACE, 0, true, PlayAction::NONE},
        {SDLK_PERIOD, 0, false, PlayAction::STEP_FORWARD},
        {SDLK_PERIOD, 0, true, PlayAction::STEP_FORWARD},
        {SDLK_COMMA, 0, true, PlayAction::STEP_BACK},
        {SDLK_RIGHT, 0, false, PlayAction::SEEK_FORWARD},
        {SDLK_LEFT, 0, true, PlayAction::SEEK_BACK},
        {SDLK_HOME, 0, false, PlayAction::FROM_START},
        {SDLK_s, 0, false, PlayAction::SCREENSHOT},
        {SDLK_s, 0, true, PlayAction::NONE},
        {SDLK_f, 0, false, PlayAction::FULL_SCREEN},
        {SDLK_f, 0, true, PlayAction::NONE},
        {SDLK_F11, 0, false, PlayAction::FULL_SCREEN},
        {SDLK_RETURN, KMOD_LALT, false, PlayAction::FULL_SCREEN},
        {SDLK_RETURN, KMOD_RALT, false, PlayAction::FULL_SCREEN},
        {SDLK_RETURN, 0, false, PlayAction::NONE},
        {SDLK_m, 0, false, PlayAction::MUTE},
        {SDLK_m, 0, true, PlayAction::NONE},
        {SDLK_9, 0, true, PlayAction::VOLUME_DOWN},
        {SDLK_0, 0, false, PlayAction::VOLUME_UP},
        {SDLK_a, 0, false, PlayAction::NONE},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(play_key_action(c.key, c.modifiers, c.repeat), c.action)
            << "key " << c.key << " mod " << c.modifiers << " repeat " << c.repeat;
    }
}

// ---- shown shape

FlicInfo info_of(FlicVariant variant, int32_t width, int32_t height, uint16_t dx = 0, uint16_t dy = 0) {
    // Zeroes the fields not set below. The aspect fields default to 0, which stands for a file
    // that gives no pixel shape.
    FlicInfo info{};
    info.variant = variant;
    info.width = width;
    info.height = height;
    info.aspect_dx = dx;
    info.aspect_dy = dy;
    return info;
}

TEST(View, ShownShapeFollowsTheSizeTheAspectFieldsAndTheOption) {
    struct ShapeCase {
        FlicInfo info;
        PixelAspect aspect;
        ViewSize shown;
    };
    const ShapeCase cases[] = {
        {info_of(FLIC_VARIANT_FLI, 320, 200), PixelAspect::FILE_DEFAULT, {320, 240}},
        {info_of(FLIC_VARIANT_FLC, 320, 200, 1, 1), PixelAspect::FILE_DEFAULT, {320, 240}},
        {info_of(FLIC_VARIANT_FLI, 320, 200), PixelAspect::SQUARE, {320, 200}},
        {info_of(FLIC_VARIANT_FLI, 128, 128), PixelAspect::FILE_DEFAULT, {128, 128}},
        {info_of(FLIC_VARIANT_FLI, 128, 128), PixelAspect::SCREEN_4_3, {128, 96}},
        {info_of(FLIC_VARIANT_FLC, 640, 480, 1, 1), PixelAspect::FILE_DEFAULT, {640, 480}},
        {info_of(FLIC_VARIANT_FLC, 640, 400, 6, 5), PixelAspect::FILE_DEFAULT, {640, 480}},
        {info_of(FLIC_VARIANT_FLC, 640, 400, 6, 5), PixelAspect::SQUARE, {640, 400}},
        {info_of(FLIC_VARIANT_FLC, 640, 400, 0, 5), PixelAspect::FILE_DEFAULT, {640, 400}},
    };
    for (const ShapeCase& c : cases) {
        const ViewSize shown = play_view_shown_size(c.info, c.aspect);
        EXPECT_EQ(shown.width, c.shown.width) << c.info.width << " x " << c.info.height;
        EXPECT_EQ(shown.height, c.shown.height) << c.info.width << " x " << c.info.height;
    }
}

TEST(View, PictureFillsTheWindowInItsShapeCentred) {
    struct FitCase {
        ViewSize shown, window;
        ViewRect rect;
    };
    // The tighter side sets the size and the rest is split evenly. In 1920 x 1080 the height
    // allows 1080 x 4 / 3 = 1440 across, leaving 240 on the left. An odd remainder rounds down:
    // (301 - 100) / 2 gives 100.
    const FitCase cases[] = {
        {{320, 240}, {1920, 1080}, {240, 0, 1440, 1080}},
        {{320, 240}, {640, 1000}, {0, 260, 640, 480}},
        {{320, 240}, {640, 480}, {0, 0, 640, 480}},
        {{128, 128}, {301, 100}, {100, 0, 100, 100}},
    };
    for (const FitCase& c : cases) {
        const ViewRect r = play_view_fit(c.shown, c.window);
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // braced list into macro arguments at its commas.
        EXPECT_EQ((std::vector<int32_t>{r.x, r.y, r.width, r.height}),
                  (std::vector<int32_t>{c.rect.x, c.rect.y, c.rect.width, c.rect.height}))
            << c.window.width << " x " << c.window.height;
    }
}

TEST(View, WindowSizeIsTheScaleOrTheLargestThatFits) {
    // A given scale is used even if the window will not fit the space. Scale 0 picks the largest
    // whole scale: 1000 x 800 has room for 3 times 320 x 240, hence 720 high. It never goes below
    // 1, so 640 x 480 keeps its size in 300 x 300.
    EXPECT_EQ(play_view_window_size({320, 240}, 2, {100, 100}).width, 640);
    EXPECT_EQ(play_view_window_size({320, 240}, 0, {1000, 800}).height, 720);
    EXPECT_EQ(play_view_window_size({640, 480}, 0, {300, 300}).width, 640);
}

// ---- decoding to any frame

constexpr int32_t FLC_WIDTH = 33;  // odd, so the line delta's last-pixel opcode is used
constexpr int32_t FLC_HEIGHT = 9;

// Frame `index` of a small FLC: a diagonal that moves and a colour that changes.
std::vector<uint8_t> flc_pixels(int index) {
    // The index counts from 0. Index 0 lights the pixels where x + y is 0, 7, 14 and so on with
    // colour 1; index 1 lights 4, 11, 18 with colour 2. Consecutive frames thus differ in place
    // and in value.
    std::vector<uint8_t> pixels(static_cast<size_t>(FLC_WIDTH) * FLC_HEIGHT);
    for (int y = 0; y < FLC_HEIGHT; ++y)
        for (int x = 0; x < FLC_WIDTH; ++x)
            pixels[static_cast<size_t>(y) * FLC_WIDTH + x] =
                static_cast<uint8_t>((x + y + 3 * index) % 7 == 0 ? index + 1 : 0);
    return pixels;
}

std::vector<uint8_t> flc_map(int index) {
    std::vector<uint8_t> map(FLI_COLOR_MAP_BYTES);
    // The sum wraps at 256 by the cast, and the step of 40 an index changes the whole map from one
    // frame to the next, so colour changes are tested along with pixels.
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint8_t>(i * 7 + index * 40);
    return map;
}

bool write_flc(const std::string& path, int frames) {
    FlcWriter writer{};
    bool ok = flc_create(path.c_str(), FLC_WIDTH, FLC_HEIGHT, 50, &writer) == ERR_OK;
    for (int i = 0; i < frames && ok; ++i)
        ok = flc_write_next(&writer, flc_pixels(i).data(), flc_map(i).data()) == ERR_OK;
    ok = ok && flc_finish(&writer) == ERR_OK;
    // Runs whether or not the writing succeeded; the steps above stop at the first failure through
    // ok.
    flc_release(&writer);
    return ok;
}

// Holds copies, because the picture it is taken from is overwritten by the next decode.
struct Snapshot {
    std::vector<uint8_t> pixels, map;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot_of(const FlicPicture& picture) {
    const FlicCanvas& c = picture.canvas;
    // Takes the canvas as one byte a pixel with rows directly after one another.
    return {{c.pixels, c.pixels + static_cast<size_t>(c.width) * c.height},
            {picture.color_map, picture.color_map + FLI_COLOR_MAP_BYTES}};
}

// Frames 1..N as the reader gives them read straight through.
std::vector<Snapshot> frames_in_order(const std::string& path) {
    // Serves as the reference for the player's own decoding. An error gives a shorter or empty
    // list and no message, so callers must check the size.
    FlicReader reader{};
    std::vector<Snapshot> frames;
    if (flic_open(path.c_str(), &reader) != ERR_OK) return frames;
    FlicPicture* picture = nullptr;
    if (flic_picture_alloc(&reader.info, &picture) == ERR_OK) {
        for (int32_t i = 0; i < reader.info.frames && flic_read_frame(&reader, picture) == ERR_OK; ++i)
            frames.push_back(snapshot_of(*picture));
    }
    flic_picture_free(picture);
    flic_close(&reader);
    return frames;
}

struct AnimationFile {
    const char* name;
    bool (*write)(const std::string& path);
};

const AnimationFile ANIMATION_FILES[] = {
    {"FlcWithRing", [](const std::string& path) { return write_flc(path, 4); }},
    // Without a ring frame the next pass starts by decoding frame 1 again.
    {"FliWithoutRing",
     [](const std::string& path) {
         std::vector<FixtureImage> images;
         for (int i = 0; i < 4; ++i) images.push_back(fixture_test_image(i));
         return fixture_write_file(path, fixture_animation(images, 2, FixturePixelChunk::LC, false));
     }},
};

class AnimationTest : public ::testing::TestWithParam<AnimationFile> {};

// Compares PlayAnimation, moved about freely, with a plain read from start to end. Both files run
// through the same walk, as the way back to frame 1 differs between them.
TEST_P(AnimationTest, AnyOrderOfFramesGivesThePicturesReadInOrder) {
    const std::string path = fixture_temp_dir() + "/anim.flic";
    ASSERT_TRUE(GetParam().write(path));
    const std::vector<Snapshot> expected = frames_in_order(path);
    ASSERT_EQ(expected.size(), 4u);
    // Guards the test itself: if the frames were alike, showing the wrong one would pass
    // unnoticed.
    ASSERT_NE(expected[0], expected[1]);
    PlayAnimation animation;
    std::string error;
    ASSERT_TRUE(animation.open(path, &error)) << error;
    EXPECT_EQ(snapshot_of(animation.picture()), expected[0]);
    // Two passes, steps back across the start, the start again, a jump.
    for (int32_t position : {2, 3, 4, 1, 2, 3, 4, 1, 4, 3, 2, 1, 3, 4, 1, 2}) {
        // FLIC frames are mostly stored as changes to the one before, so a move from 4 back to 3
        // cannot simply undo a frame. Pixels or colours left over from a later frame would show in
        // the comparison below.
        ASSERT_TRUE(animation.show(position, &error)) << position << ": " << error;
        EXPECT_EQ(animation.position(), position);
        EXPECT_EQ(snapshot_of(animation.picture()), expected[static_cast<size_t>(position - 1)]) << position;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, AnimationTest, ::testing::ValuesIn(ANIMATION_FILES),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Animation, DamageGivesTheReadersMessageWithTheName) {
    const std::string dir = fixture_temp_dir();
    const std::string whole = dir + "/whole.flc";
    ASSERT_TRUE(write_flc(whole, 4));
    FixtureBytes bytes;
    ASSERT_TRUE(fixture_read_file(whole, &bytes));
    const std::vector<size_t> ends = fixture_record_ends(bytes);
    ASSERT_GE(ends.size(), 3u);

    const std::string header_only = dir + "/header.flc";
    // Sixty bytes end inside the 128-byte FLIC header, so opening must already fail.
    ASSERT_TRUE(fixture_write_file(header_only, FixtureBytes(bytes.begin(), bytes.begin() + 60)));
    PlayAnimation refused;
    std::string error;
    EXPECT_FALSE(refused.open(header_only, &error));
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for the prefix.
    EXPECT_EQ(error.rfind(header_only + ": ", 0), 0u) << error;

    // Two whole frames, then the third cut short.
    const std::string cut = dir + "/cut.flc";
    ASSERT_TRUE(fixture_write_file(cut, FixtureBytes(bytes.begin(), bytes.begin() + ends[1] + 10)));
    PlayAnimation animation;
    // Opening succeeds although the file is cut, since the damage lies beyond frame 1; it comes to
    // light only when frame 3 is asked for.
    ASSERT_TRUE(animation.open(cut, &error)) << error;
    EXPECT_TRUE(animation.show(2, &error)) << error;
    const Snapshot second = snapshot_of(animation.picture());
    EXPECT_FALSE(animation.show(3, &error));
    EXPECT_EQ(error, cut + ": frame 3: " + flic_error_text(ERR_SHORT_FILE));
    EXPECT_EQ(snapshot_of(animation.picture()), second) << "a failed read leaves the picture";
}

// ---- screenshots

TEST(Screenshot, NameSaysTheFileAndTheFrame) {
    // The folder and only the last extension are dropped, and the number is padded to four digits
    // but never cut, as 12345 shows.
    EXPECT_EQ(play_screenshot_name("films/walk.flc", 7), "walk_frame0007.png");
    EXPECT_EQ(play_screenshot_name("a.b.fli", 12345), "a.b_frame12345.png");
    EXPECT_EQ(play_screenshot_name("NOEXT", 1), "NOEXT_frame0001.png");
}

TEST(Screenshot, PngHoldsThePixelsAndTheColoursAsShown) {
    const std::string dir = fixture_temp_dir();
    struct ShotCase {
        FlicVariant variant;
        uint8_t level;  // of colour 1's red, in the file's levels
        uint8_t shown;
    };
    // FLI colours have 64 levels and are widened to the full byte range: 63 becomes 255, and 32
    // becomes 130, where a plain times four would give 252 and 128. FLC levels pass through
    // unchanged.
    for (const ShotCase& c : {ShotCase{FLIC_VARIANT_FLI, 63, 255}, ShotCase{FLIC_VARIANT_FLI, 32, 130},
                              ShotCase{FLIC_VARIANT_FLC, 200, 200}}) {
        FlicInfo info = info_of(c.variant, 5, 3);
        FlicPicture* picture = nullptr;
        ASSERT_EQ(flic_picture_alloc(&info, &picture), ERR_OK);
        for (int i = 0; i < 15; ++i) picture->canvas.pixels[i] = static_cast<uint8_t>(i % 3);
        // Three bytes a colour put colour 1's red at offset 3, the same place the palette is
        // checked after reading back.
        picture->color_map[3] = c.level;
        const std::string path = dir + "/shot.png";
        std::string error;
        EXPECT_TRUE(play_screenshot_write(path, *picture, c.variant, &error)) << error;
        Picture read;
        ASSERT_TRUE(png_read_picture(path, &read, &error)) << error;
        EXPECT_TRUE(read.indexed);
        EXPECT_EQ(read.width, 5);
        EXPECT_EQ(read.indices, std::vector<uint8_t>(picture->canvas.pixels, picture->canvas.pixels + 15));
        EXPECT_EQ(read.palette[3], c.shown);
        flic_picture_free(picture);
    }
    // A folder that is not there: a message, and nothing made.
    FlicInfo info = info_of(FLIC_VARIANT_FLC, 2, 2);
    FlicPicture* picture = nullptr;
    ASSERT_EQ(flic_picture_alloc(&info, &picture), ERR_OK);
    std::string error;
    EXPECT_FALSE(play_screenshot_write(dir + "/missing/shot.png", *picture, FLIC_VARIANT_FLC, &error));
    EXPECT_NE(error.find("missing/shot.png"), std::string::npos) << error;
    flic_picture_free(picture);
}

}  // namespace
