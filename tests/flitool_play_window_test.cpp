// SPDX-License-Identifier: MIT
// flitool play in a real window on an X server (run under xvfb-run): the
// picture in its colours, crisp, in its shown shape, the window titled with
// the file's name. The screen is read back with ImageMagick's import.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/fli_fixture.h"
#include "tests/media_fixture.h"
#include "tests/program_run.h"
#include "tests/screen_shot.h"
#include "voc/voc_write.h"

namespace {

// Colour 1 (full red) left of column 100, colour 2 (6-bit 32, 1, 63) right of
// it; both rows of the bottom half colour 3 (0, 40, 16).
FixtureImage regions_image() {
    FixtureImage image;
    const uint8_t levels[][3] = {{0, 0, 0}, {63, 0, 0}, {32, 1, 63}, {0, 40, 16}};
    for (int i = 0; i < 4; ++i) std::copy(levels[i], levels[i] + 3, image.colors.begin() + 3 * i);
    for (int y = 0; y < FIXTURE_HEIGHT; ++y)
        for (int x = 0; x < FIXTURE_WIDTH; ++x)
            image.pixels[static_cast<size_t>(y) * FIXTURE_WIDTH + x] = y >= 100 ? 3 : (x < 100 ? 1 : 2);
    return image;
}
constexpr Rgb RED{255, 0, 0}, VIOLET{130, 4, 255}, GREEN{0, 162, 65};

struct WindowCase {
    const char* name;
    std::vector<std::string> options;
    int width;  // of the picture on the screen; 0 for the largest 4:3 that fits
};

class FlitoolPlayWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(FlitoolPlayWindowTest, PictureShowsInItsColoursAndShape) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    const std::string dir = fixture_temp_dir();
    const std::string path = dir + "/regions.fli";
    ASSERT_TRUE(fixture_write_file(path, fixture_animation({regions_image()}, 1)));
    // One frame shown for four seconds.
    std::vector<std::string> args{
        std::string(TRELK_BIN_DIR) + "/tools/flitool", "play", "--fps", "1", "--loop", "4"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    args.push_back(path);
    RunningProgram player(args, {{"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}}, dir);

    // The window system knows the window by the file's name.
    bool titled = false;
    for (int tries = 0; tries < 100 && !titled; ++tries) {
        const ProgramRun tree = run_program({"/usr/bin/xwininfo", "-root", "-tree"}, {}, dir);
        titled = tree.out.find("\"regions.fli - flitool play\"") != std::string::npos;
        if (!titled) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(titled);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string shot_path = dir + "/screen.ppm";
    const ProgramRun import =
        run_program({"/usr/bin/import", "-window", "root", "-depth", "8", shot_path}, {}, dir);
    ASSERT_EQ(import.exit_status, 0) << import.err;
    Shot shot;
    ASSERT_TRUE(read_ppm(shot_path, &shot));

    const Box box = picture_box(shot);
    const int width = GetParam().width > 0 ? GetParam().width : std::min(shot.width, shot.height * 4 / 3);
    EXPECT_EQ(box.width, width);
    EXPECT_EQ(box.height, width * 3 / 4) << "320 x 200 is shown at 4:3";
    // The edges of the regions fall on whole picture pixels: nearest, not smoothed.
    const int column_100 = box.left + 100 * box.width / 320;
    const int row_100 = box.top + 100 * box.height / 200;
    EXPECT_EQ(shot.at(box.left, box.top), RED);
    EXPECT_EQ(shot.at(column_100 - 1, box.top + 5), RED);
    EXPECT_EQ(shot.at(column_100, box.top + 5), VIOLET);
    EXPECT_EQ(shot.at(box.left + box.width - 1, row_100 - 1), VIOLET);
    EXPECT_EQ(shot.at(box.left + box.width - 1, row_100), GREEN);
    EXPECT_EQ(shot.at(box.left + box.width - 1, box.top + box.height - 1), GREEN);

    const ProgramRun run = player.wait(30);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    if (GetParam().options.empty()) {
        // What the help calls the default is what came up.
        const ProgramRun help = run_program({args[0], "--help"}, {}, dir);
        EXPECT_NE(help.out.find("Plays an FLI or FLC file full screen (or in a window)"), std::string::npos);
    }
}

const WindowCase WINDOW_CASES[] = {
    {"WindowAtScale2", {"--scale", "2"}, 640},
    {"WindowOfItsOwnChoice", {"--window"}, 960},  // the largest multiple within 80% of 1280 x 1024
    {"FullScreen", {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Screens, FlitoolPlayWindowTest, ::testing::ValuesIn(WINDOW_CASES),
                         [](const auto& param) { return std::string(param.param.name); });

// The helpers' output goes to a folder of its own, not over the player's.
ProgramRun run_helper(const std::vector<std::string>& args, const std::string& dir) {
    const std::string own = dir + "/helpers";
    std::filesystem::create_directories(own);
    return run_program(args, {}, own);
}

// The window the player opened for `title`, as xdotool names it; empty when
// none came up.
std::string window_titled(const std::string& title, const std::string& dir) {
    for (int tries = 0; tries < 100; ++tries) {
        const ProgramRun found = run_helper({"/usr/bin/xdotool", "search", "--name", title}, dir);
        if (found.exit_status == 0 && !found.out.empty()) return found.out.substr(0, found.out.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
}

// Keys pressed in the window one after another, each handled before the
// next, as the keyboard sends them (XTEST).
void press(const std::string& window, const std::vector<std::string>& keys, const std::string& dir) {
    std::vector<std::string> args{"/usr/bin/xdotool", "windowfocus", "--sync", window, "key",
                                  "--delay",          "150"};
    args.insert(args.end(), keys.begin(), keys.end());
    ASSERT_EQ(run_helper(args, dir).exit_status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

int window_width(const std::string& window, const std::string& dir) {
    const ProgramRun info = run_helper({"/usr/bin/xwininfo", "-id", window}, dir);
    std::smatch width;
    return std::regex_search(info.out, width, std::regex("Width: ([0-9]+)")) ? std::stoi(width[1]) : -1;
}

// The keys mpv and ffplay users reach for, pressed in the window: the frame
// on screen is read from the name of the screenshot S writes.
TEST(FlitoolPlayKeys, KeysPauseStepSeekSwitchAndChangeTheSound) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    const std::string dir = fixture_temp_dir();
    std::vector<FixtureImage> images;
    for (int i = 0; i < 30; ++i) images.push_back(fixture_test_image(i));
    ASSERT_TRUE(fixture_write_file(dir + "/walk.fli", fixture_animation(images, 3)));
    // A minute of the quiet level: long enough to outlast the keys.
    ASSERT_TRUE(
        fixture_write_file(dir + "/tone.voc", voc_make_pcm8(11025, std::vector<uint8_t>(11025 * 60, 128))));
    // In the folder, where the screenshots go.
    RunningProgram player({"/usr/bin/env", "-C", dir, flitool_program(), "play", "--window", "--fps", "10",
                           "--volume", "50", "walk.fli", "tone.voc"},
                          {{"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}}, dir);
    const std::string window = window_titled("walk.fli - flitool play", dir);
    ASSERT_FALSE(window.empty());
    const int windowed = window_width(window, dir);
    // Paused at frame 1, two steps on, a second on and back, a step back.
    press(window, {"p", "Home", "period", "period", "s", "Right", "s", "comma", "s", "Left", "s"}, dir);
    press(window, {"m", "m", "9", "9", "0"}, dir);
    press(window, {"f"}, dir);
    EXPECT_EQ(window_width(window, dir), 1280) << "F fills the screen";
    press(window, {"f"}, dir);
    EXPECT_EQ(window_width(window, dir), windowed) << "and F again gives the window back";
    // Space plays on: a second later the frame has moved.
    press(window, {"space"}, dir);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    press(window, {"p", "s", "q"}, dir);
    const ProgramRun run = player.wait(30);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string expected =
        "flitool play: wrote walk_frame0003.png\n"
        "flitool play: wrote walk_frame0013.png\n"
        "flitool play: wrote walk_frame0012.png\n"
        "flitool play: wrote walk_frame0002.png\n"
        "flitool play: muted\n"
        "flitool play: volume 50%\n"
        "flitool play: volume 40%\n"
        "flitool play: volume 30%\n"
        "flitool play: volume 40%\n";
    ASSERT_EQ(run.out.substr(0, expected.size()), expected);
    const std::string last = run.out.substr(expected.size());
    EXPECT_TRUE(std::regex_match(last, std::regex("flitool play: wrote walk_frame00[0-9][0-9]\\.png\n")));
    EXPECT_NE(last, "flitool play: wrote walk_frame0002.png\n") << "Space played on";
    for (const char* frame : {"0002", "0003", "0012", "0013"})
        EXPECT_TRUE(std::filesystem::exists(dir + "/walk_frame" + frame + ".png")) << frame;
}

// --start goes there before the first frame; --quiet keeps the notes in.
TEST(FlitoolPlayKeys, StartAndQuiet) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    const std::string dir = fixture_temp_dir();
    std::vector<FixtureImage> images;
    for (int i = 0; i < 5; ++i) images.push_back(fixture_test_image(i));
    ASSERT_TRUE(fixture_write_file(dir + "/walk.fli", fixture_animation(images, 3)));
    // Ten seconds a frame: 25 s in is frame 3, for five seconds more.
    RunningProgram player({"/usr/bin/env", "-C", dir, flitool_program(), "play", "--window", "--fps", "0.1",
                           "--start", "25", "-q", "walk.fli"},
                          {{"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}}, dir);
    const std::string window = window_titled("walk.fli - flitool play", dir);
    ASSERT_FALSE(window.empty());
    press(window, {"s", "m", "Escape"}, dir);
    const ProgramRun run = player.wait(30);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(std::filesystem::exists(dir + "/walk_frame0003.png"));
}

}  // namespace
