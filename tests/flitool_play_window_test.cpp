// flitool play in a real window on an X server (run under xvfb-run): the
// picture in its colours, crisp, in its shown shape, the window titled with
// the file's name. The screen is read back with ImageMagick's import.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/fli_fixture.h"
#include "tests/program_run.h"
#include "tests/screen_shot.h"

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
}

const WindowCase WINDOW_CASES[] = {
    {"WindowAtScale2", {"--scale", "2"}, 640},
    {"WindowOfItsOwnChoice", {"--window"}, 960},  // the largest multiple within 80% of 1280 x 1024
    {"FullScreen", {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Screens, FlitoolPlayWindowTest, ::testing::ValuesIn(WINDOW_CASES),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
