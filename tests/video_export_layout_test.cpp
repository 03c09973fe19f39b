// SPDX-License-Identifier: MIT
// Where the picture lies in the video frame for files of every size and
// shape: the default enlargement, the pixel blocks and the sample aspect.
#include <gtest/gtest.h>

#include <string>

#include "tools/video/video_picture.h"

namespace {

VideoSource classic_fli() {
    return VideoSource{true, 320, 200, 4, 5, false, false, 0, 0};
}

VideoSource flc(int32_t width, int32_t height, uint16_t dx = 0, uint16_t dy = 0) {
    return VideoSource{false, width, height, 4, 40, true, true, dx, dy};
}

TEST(VideoLayout, DefaultsNativeAndAspectForEveryShape) {
    struct Case {
        const char* name;
        VideoSource source;
        VideoSizeRequest request;
        int frame_width, frame_height, repeat_x, repeat_y, aspect_num, aspect_den;
    };
    VideoSizeRequest as_file{};
    VideoSizeRequest native{};
    native.native = true;
    VideoSizeRequest square{};
    square.aspect = PixelAspect::SQUARE;
    const Case cases[] = {
        {"classic FLI", classic_fli(), as_file, 1600, 1200, 5, 6, 1, 1},
        {"classic FLI, square", classic_fli(), square, 1600, 1000, 5, 5, 1, 1},
        {"classic FLI, native", classic_fli(), native, 320, 200, 1, 1, 5, 6},
        // Aspect fields 6:5 ask for the classic 4:3 screen.
        {"FLC 6:5", flc(320, 200, 6, 5), as_file, 1600, 1200, 5, 6, 1, 1},
        {"FLC 6:5, native", flc(320, 200, 6, 5), native, 320, 200, 1, 1, 5, 6},
        {"FLC 6:5, square", flc(320, 200, 6, 5), square, 1920, 1200, 6, 6, 1, 1},
        {"FLC 640 x 480", flc(640, 480), as_file, 1920, 1440, 3, 3, 1, 1},
        {"FLI 128 x 128", VideoSource{false, 128, 128, 1, 5, false, false, 0, 0}, as_file, 1280, 1280, 10, 10,
         1, 1},
        // 5 would reach 1200 lines but leave both sides odd.
        {"FLC 321 x 241", flc(321, 241), as_file, 1926, 1446, 6, 6, 1, 1},
        {"FLC 321 x 241, native", flc(321, 241), native, 322, 242, 1, 1, 1, 1},
        {"FLC large enough", flc(4096, 4096), as_file, 4096, 4096, 1, 1, 1, 1},
        // 4 would reach 1200 lines, but 16,000 columns are too many.
        {"FLC wide", flc(4000, 300), as_file, 8000, 600, 2, 2, 1, 1},
        // A shape too odd for blocks is told by the sample aspect.
        {"FLC 3:100", flc(320, 200, 3, 100), as_file, 1920, 1200, 6, 6, 100, 3},
        // Equal fields are square, as are fields of 0.
        {"FLC 1:1", flc(640, 480, 1, 1), as_file, 1920, 1440, 3, 3, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoLayout layout{};
        std::string error;
        ASSERT_TRUE(video_layout_for(c.request, c.source, layout, error)) << error;
        EXPECT_EQ(layout.frame_width, c.frame_width);
        EXPECT_EQ(layout.frame_height, c.frame_height);
        EXPECT_EQ(layout.repeat_x, c.repeat_x);
        EXPECT_EQ(layout.repeat_y, c.repeat_y);
        // The picture fills the frame but for a line that makes a side even.
        EXPECT_EQ(layout.picture_x, 0);
        EXPECT_EQ(layout.picture_y, 0);
        EXPECT_EQ(layout.picture_width, c.source.width * c.repeat_x);
        EXPECT_EQ(layout.picture_height, c.source.height * c.repeat_y);
        EXPECT_EQ(layout.sample_aspect.num, c.aspect_num);
        EXPECT_EQ(layout.sample_aspect.den, c.aspect_den);
    }
}

}  // namespace
