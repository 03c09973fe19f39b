// SPDX-License-Identifier: MIT
// A real window on an X server (run under xvfb-run): a played file shows on
// the screen in its colours, in its places, at 4:3, titled with the program's
// name. The screen is read back with ImageMagick's import, outside our code.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/play.h"
#include "pcsvc/pc_timer.h"
#include "pcsvc/pc_video.h"
#include "platform/display/display.h"
#include "tests/fli_fixture.h"
#include "tests/program_run.h"
#include "tests/screen_shot.h"

namespace {

// Levels as the file gives them, and the screen values they must become.
constexpr uint8_t LEVELS[][3] = {{0, 0, 0}, {63, 0, 0}, {32, 1, 63}, {0, 40, 16}, {63, 63, 63}, {20, 30, 40}};
constexpr Rgb SCREEN[] = {{0, 0, 0},    {255, 0, 0},     {130, 4, 255},
                          {0, 162, 65}, {255, 255, 255}, {81, 121, 162}};

// Top: colour 1 in columns 0-99, colour 2 in the rest; bottom: colour 3 in
// the left half, `bottom_right` in the right half.
FixtureImage regions_image(uint8_t bottom_right) {
    FixtureImage image;
    for (int i = 0; i < 6; ++i) std::copy(LEVELS[i], LEVELS[i] + 3, image.colors.begin() + 3 * i);
    for (int y = 0; y < FIXTURE_HEIGHT; ++y) {
        for (int x = 0; x < FIXTURE_WIDTH; ++x) {
            uint8_t colour = y < 100 ? (x < 100 ? 1 : 2) : (x < 160 ? 3 : bottom_right);
            image.pixels[static_cast<size_t>(y) * FIXTURE_WIDTH + x] = colour;
        }
    }
    return image;
}

struct WindowCase {
    const char* name;
    bool opens_fullscreen;
    int f11_presses;  // after opening, before playing
    bool ends_fullscreen;
};

// Lets the display run for a while, as a waiting play loop does.
void run_display_for(int32_t units) {
    const int32_t start = clock_read();
    while (clock_read() - start < units) clock_yield(100);
}

void press_f11() {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = SDL_SCANCODE_F11;
    event.key.keysym.sym = SDLK_F11;
    SDL_PushEvent(&event);
    run_display_for(500);
}

class WindowScreenshotTest : public ::testing::TestWithParam<WindowCase> {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        // The test runner asks SDL for its dummy driver; this test wants X.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        dir_ = fixture_temp_dir();
    }
    void TearDown() override {
        video_set_mode(VIDEO_MODE_TEXT);
        display_set_fullscreen(true);
        std::filesystem::remove_all(dir_);
    }

    Shot screenshot() {
        const std::string path = dir_ + "/screen.ppm";
        const ProgramRun run =
            run_program({"/usr/bin/import", "-window", "root", "-depth", "8", path}, {}, dir_);
        EXPECT_EQ(run.exit_status, 0) << run.err;
        Shot shot;
        EXPECT_TRUE(read_ppm(path, &shot));
        return shot;
    }

    std::string dir_;
};

TEST_P(WindowScreenshotTest, PlayedFileShowsInItsColoursAtFourToThree) {
    const WindowCase& c = GetParam();
    const std::string path = dir_ + "/regions.fli";
    ASSERT_TRUE(fixture_write_file(path, fixture_animation({regions_image(4), regions_image(5)}, 1)));

    display_set_fullscreen(c.opens_fullscreen);
    video_set_mode(VIDEO_MODE_13H);
    ASSERT_EQ(video_get_mode(), VIDEO_MODE_13H) << "no window";
    for (int i = 0; i < c.f11_presses; ++i) press_f11();
    EXPECT_EQ(display_is_fullscreen(), c.ends_fullscreen);
    ASSERT_EQ(anim_play_once(path.c_str()), ERR_OK);
    // Give the window system time to carry out the last changes.
    run_display_for(1400);

    const Shot shot = screenshot();
    ASSERT_FALSE(shot.rgb.empty());
    const Box box = picture_box(shot);
    ASSERT_GT(box.width, 0) << "nothing on the screen";
    // 320 x 200 shown at 4:3, at a whole multiple of 320 x 240 when one fits.
    EXPECT_EQ(box.width * 3, box.height * 4) << box.width << " x " << box.height;
    EXPECT_EQ(box.width % 320, 0) << box.width;
    const int largest = std::min(shot.width / 320, shot.height / 240) * 320;
    if (c.ends_fullscreen) {
        EXPECT_EQ(box.width, largest);
    } else {
        EXPECT_EQ(box.width, 960);
    }

    // Each region in its colour, the last frame's colour at the bottom right.
    struct Spot {
        int x, y;  // in the 320 x 200 picture
        Rgb colour;
    };
    const Spot spots[] = {
        {50, 50, SCREEN[1]}, {99, 99, SCREEN[1]},   {100, 0, SCREEN[2]},   {319, 99, SCREEN[2]},
        {0, 100, SCREEN[3]}, {159, 199, SCREEN[3]}, {160, 100, SCREEN[5]}, {319, 199, SCREEN[5]},
    };
    for (const Spot& spot : spots) {
        // The middle of the spot's pixel on the screen.
        const int x = box.left + (2 * spot.x + 1) * box.width / 640;
        const int y = box.top + (2 * spot.y + 1) * box.height / 400;
        EXPECT_EQ(shot.at(x, y), spot.colour) << "picture pixel " << spot.x << ", " << spot.y;
    }
    // Columns keep whole, equal widths: the edge at column 100 is sharp.
    const int scale = box.width / 320;
    EXPECT_EQ(shot.at(box.left + 100 * scale - 1, box.top + 10), SCREEN[1]);
    EXPECT_EQ(shot.at(box.left + 100 * scale, box.top + 10), SCREEN[2]);

    // The window system knows the window by the program's name.
    const ProgramRun tree = run_program({"/usr/bin/xwininfo", "-root", "-tree"}, {}, dir_);
    EXPECT_NE(tree.out.find("\"TRELK\""), std::string::npos) << tree.out;
}

const WindowCase WINDOW_CASES[] = {
    {"FullScreen", true, 0, true},
    {"Window", false, 0, false},
    {"WindowThenF11", false, 1, true},
    {"FullScreenThenF11", true, 1, false},
    {"FullScreenThenF11Twice", true, 2, true},
};

INSTANTIATE_TEST_SUITE_P(Screens, WindowScreenshotTest, ::testing::ValuesIn(WINDOW_CASES),
                         [](const testing::TestParamInfo<WindowCase>& param) { return param.param.name; });

}  // namespace
