// SPDX-License-Identifier: MIT
// flitool play in a real window on an X server (run under xvfb-run): the
// picture in its colours, crisp, in its shown shape, the window titled with
// the file's name. The screen is read back with ImageMagick's import.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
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

// Every core may be busy with other work while these tests run, so the
// player and X can take seconds to answer. The tests wait for what they look
// for, up to this long, and fail only when it does not come.
constexpr auto PATIENCE = std::chrono::seconds(60);

// True once `condition` holds; false when it still does not at the deadline.
template <typename Condition>
bool wait_for(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The helpers' output goes to a folder of its own, not over the player's.
ProgramRun run_helper(const std::vector<std::string>& args, const std::string& dir) {
    const std::string own = dir + "/helpers";
    std::filesystem::create_directories(own);
    return run_program(args, {}, own);
}

// The player's window shown on the screen under exactly `title` (which has
// no pattern characters but dots), as xdotool names it; empty when none
// came up. Keys can go only to a window on the screen.
std::string window_titled(const std::string& title, const std::string& dir) {
    const std::string pattern = "^" + std::regex_replace(title, std::regex("\\."), "\\.") + "$";
    std::string window;
    wait_for([&] {
        const ProgramRun found =
            run_helper({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", pattern}, dir);
        if (found.exit_status == 0 && !found.out.empty()) window = found.out.substr(0, found.out.find('\n'));
        return !window.empty();
    });
    return window;
}

// What there was instead of the window, for the failure's message: the
// player (ended here) with its status and standard error, and the windows the
// X server had.
std::string why_no_window(RunningProgram& player, const std::string& dir) {
    const ProgramRun tree = run_helper({"/usr/bin/xwininfo", "-root", "-tree"}, dir);
    const ProgramRun run = player.wait(0);
    return "the player: status " + std::to_string(run.exit_status) + ", standard error:\n" + run.err +
           "\nthe windows:\n" + tree.out;
}

// Keys pressed in the window one after another, as the keyboard sends them
// (XTEST). The player reads them in this order, but in its own time.
void press(const std::string& window, const std::vector<std::string>& keys, const std::string& dir) {
    std::vector<std::string> args{"/usr/bin/xdotool", "windowfocus", "--sync", window, "key",
                                  "--delay",          "150"};
    args.insert(args.end(), keys.begin(), keys.end());
    ASSERT_EQ(run_helper(args, dir).exit_status, 0);
}

int window_width(const std::string& window, const std::string& dir) {
    const ProgramRun info = run_helper({"/usr/bin/xwininfo", "-id", window}, dir);
    std::smatch width;
    return std::regex_search(info.out, width, std::regex("Width: ([0-9]+)")) ? std::stoi(width[1]) : -1;
}

// The lines the player has written so far: RunningProgram keeps its standard
// output in the folder it was given, and the player flushes every line.
std::vector<std::string> notes_so_far(const std::string& dir) {
    std::vector<std::string> lines;
    std::istringstream text(file_text(dir + "/stdout.txt"));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

class FlitoolPlayWindowTest : public ::testing::TestWithParam<WindowCase> {};

// The screen once the picture is on it whole and has stopped changing: a
// window that has just come up may still be taking its size or drawing.
bool settled_shot(const std::string& dir, Shot* shot) {
    const std::string path = dir + "/screen.ppm";
    Box before{};
    return wait_for([&] {
        const ProgramRun import =
            run_helper({"/usr/bin/import", "-window", "root", "-depth", "8", path}, dir);
        if (import.exit_status != 0 || !read_ppm(path, shot)) return false;
        const Box box = picture_box(*shot);
        const bool whole = box.width > 0 && shot->at(box.left, box.top) == RED &&
                           shot->at(box.left + box.width - 1, box.top + box.height - 1) == GREEN;
        const bool still = box.left == before.left && box.top == before.top && box.width == before.width &&
                           box.height == before.height;
        before = box;
        return whole && still;
    });
}

TEST_P(FlitoolPlayWindowTest, PictureShowsInItsColoursAndShape) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    const std::string dir = fixture_temp_dir();
    const std::string path = dir + "/regions.fli";
    ASSERT_TRUE(fixture_write_file(path, fixture_animation({regions_image()}, 1)));
    // One frame shown for ten minutes, far longer than the test takes on a
    // busy machine; Q ends it.
    std::vector<std::string> args{
        std::string(TRELK_BIN_DIR) + "/tools/flitool", "play", "--fps", "1", "--loop", "600"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    args.push_back(path);
    RunningProgram player(args, {{"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}}, dir);

    // The window system knows the window by the file's name.
    const std::string window = window_titled("regions.fli - flitool play", dir);
    ASSERT_FALSE(window.empty()) << why_no_window(player, dir);
    Shot shot;
    // On a timeout the checks below show what the screen held instead.
    EXPECT_TRUE(settled_shot(dir, &shot)) << "the picture never came up whole";
    ASSERT_GT(shot.width, 0) << "no screenshot";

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

    press(window, {"q"}, dir);
    const ProgramRun run = player.wait(PATIENCE.count());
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

// Waits until the player has written `count` lines in all.
bool notes_reach(size_t count, const std::string& dir) {
    return wait_for([&] { return notes_so_far(dir).size() >= count; });
}

// The keys mpv and ffplay users reach for, pressed in the window: the frame
// on screen is read from the name of the screenshot S writes.
TEST(FlitoolPlayKeys, KeysPauseStepSeekSwitchAndChangeTheSound) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    const std::string dir = fixture_temp_dir();
    std::vector<FixtureImage> images;
    for (int i = 0; i < 30; ++i) images.push_back(fixture_test_image(i));
    ASSERT_TRUE(fixture_write_file(dir + "/walk.fli", fixture_animation(images, 3)));
    // A minute of the quiet level, played ten times: far longer than the keys
    // take on a busy machine. Q ends it.
    ASSERT_TRUE(
        fixture_write_file(dir + "/tone.voc", voc_make_pcm8(11025, std::vector<uint8_t>(11025 * 60, 128))));
    // In the folder, where the screenshots go.
    RunningProgram player({"/usr/bin/env", "-C", dir, flitool_program(), "play", "--window", "--fps", "10",
                           "--volume", "50", "--loop", "10", "walk.fli", "tone.voc"},
                          {{"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}}, dir);
    const std::string window = window_titled("walk.fli - flitool play", dir);
    ASSERT_FALSE(window.empty()) << why_no_window(player, dir);
    const int windowed = window_width(window, dir);
    // Paused at frame 1, two steps on, a second on and back, a step back.
    press(window, {"p", "Home", "period", "period", "s", "Right", "s", "comma", "s", "Left", "s"}, dir);
    press(window, {"m", "m", "9", "9", "0"}, dir);
    const std::vector<std::string> expected{"flitool play: wrote walk_frame0003.png",
                                            "flitool play: wrote walk_frame0013.png",
                                            "flitool play: wrote walk_frame0012.png",
                                            "flitool play: wrote walk_frame0002.png",
                                            "flitool play: muted",
                                            "flitool play: volume 50%",
                                            "flitool play: volume 40%",
                                            "flitool play: volume 30%",
                                            "flitool play: volume 40%"};
    ASSERT_TRUE(notes_reach(expected.size(), dir));
    EXPECT_EQ(notes_so_far(dir), expected);
    press(window, {"f"}, dir);
    EXPECT_TRUE(wait_for([&] { return window_width(window, dir) == 1280; })) << "F fills the screen";
    press(window, {"f"}, dir);
    EXPECT_TRUE(wait_for([&] { return window_width(window, dir) == windowed; }))
        << "and F again gives the window back";
    // Space plays on: the frame S finds moves on from frame 2 by itself.
    press(window, {"space"}, dir);
    const std::regex screenshot("flitool play: wrote walk_frame00[0-9][0-9]\\.png");
    std::string moved;
    EXPECT_TRUE(wait_for([&] {
        const size_t before = notes_so_far(dir).size();
        press(window, {"s"}, dir);
        if (!notes_reach(before + 1, dir)) return false;
        const std::string last = notes_so_far(dir).back();
        if (last != "flitool play: wrote walk_frame0002.png") moved = last;
        return !moved.empty();
    })) << "Space played on";
    EXPECT_TRUE(std::regex_match(moved, screenshot)) << moved;
    // P pauses again, where S finds the frame it shows.
    const size_t before_pause = notes_so_far(dir).size();
    press(window, {"p", "s", "q"}, dir);
    const ProgramRun run = player.wait(PATIENCE.count());
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> notes = notes_so_far(dir);
    ASSERT_EQ(notes.size(), before_pause + 1);
    EXPECT_TRUE(std::regex_match(notes.back(), screenshot)) << notes.back();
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
    // A thousand seconds a frame: 2500 s in is frame 3, for eight minutes
    // more, far longer than the keys take on a busy machine. Escape ends it.
    RunningProgram player({"/usr/bin/env", "-C", dir, flitool_program(), "play", "--window", "--fps", "0.001",
                           "--start", "2500", "-q", "walk.fli"},
                          {{"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}}, dir);
    const std::string window = window_titled("walk.fli - flitool play", dir);
    ASSERT_FALSE(window.empty()) << why_no_window(player, dir);
    press(window, {"s", "m", "Escape"}, dir);
    const ProgramRun run = player.wait(PATIENCE.count());
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(std::filesystem::exists(dir + "/walk_frame0003.png"));
}

}  // namespace
