// SPDX-License-Identifier: MIT
// The default MP4 export as other programs see it: ffprobe's duration,
// shape and colour tags, a headless ffmpeg decode, and the picture quality
// against the lossless export.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/media_fixture.h"
#include "tests/video_export_fixture.h"

namespace {

// Runs flitool's export on one small animation and voice and checks the result from outside, with
// ffprobe, ffmpeg and decoded frames. The suite writes the two input files once into a shared
// directory; a test then calls export_to with an output name and options and hands the returned
// path to probe or decode_export. The directory is shared, so each export needs a name of its own.
// field picks single values out of the text that probe returns.
constexpr int16_t SPEED = 5;  // 69.7 ms a frame
// One speed unit is 65 units of 256 timer cycles, so speed 5 gives 83,200 cycles at 1,193,182 Hz,
// or 0.0697 s.
constexpr double FRAME_SECONDS = SPEED * 65 * 256 / 1193182.0;
constexpr uint8_t TIME_CONSTANT = 0xA6;
// 14,000 frames of 90 us: 1.26 s.
constexpr double VOICE_SECONDS = 1.26;

// With the wrappers off, the output is plain name=value lines, the form field reads. The path sits
// in single quotes, so it must not hold one.
std::string probe(const std::string& path, const std::string& entries) {
    std::string out =
        shell_output("ffprobe -v error -show_entries " + entries + " -of default=nw=1 '" + path + "'");
    return out;
}

// Gives the first match only, and an empty string when the name is absent. A last line without a
// newline still works: find returns npos and substr stops at the end of the text.
std::string field(const std::string& text, const std::string& name) {
    const size_t at = text.find(name + "=");
    if (at == std::string::npos) return "";
    const size_t start = at + name.size() + 1;
    return text.substr(start, text.find('\n', start) - start);
}

class VideoExportMp4 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = fixture_temp_dir();
        fli_ = dir_ + "/anim.fli";
        voc_ = dir_ + "/voice.voc";
        ASSERT_TRUE(fixture_write_file(fli_, fixture_animation(held_frame_images(), SPEED)));
        ASSERT_TRUE(fixture_write_file(voc_, mixed_voice(TIME_CONSTANT, 2, 2000, 1500)));
    }
    static std::string export_to(const std::string& name, std::vector<std::string> options = {}) {
        std::vector<std::string> arguments{"export", fli_, "--voice", voc_};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(dir_ + "/" + name);
        const ProgramRun run = run_flitool(arguments);
        // An ASSERT cannot stand in a function that returns a value, so a failed run is recorded
        // here and the path still goes back.
        EXPECT_EQ(run.exit_status, 0) << run.err;
        return dir_ + "/" + name;
    }
    static std::string dir_, fli_, voc_;
};
std::string VideoExportMp4::dir_, VideoExportMp4::fli_, VideoExportMp4::voc_;

TEST_F(VideoExportMp4, PlaysAt4By3ForTheVoicesLengthWithBt709Tags) {
    const std::string mp4 = export_to("out.mp4");
    const std::string info = probe(mp4,
                                   "format=duration:stream=codec_name,width,height,display_aspect_ratio,"
                                   "color_space,color_primaries,color_transfer,color_range");
    // The picture runs in whole frames: 18 of them last 1.255 s and 19 last 1.325 s, both within
    // one frame of 1.26 s.
    EXPECT_NEAR(std::stod(field(info, "duration")), VOICE_SECONDS, FRAME_SECONDS) << info;
    // Both streams have a codec_name line and field would see just the first, so the whole text is
    // searched.
    EXPECT_NE(info.find("codec_name=h264"), std::string::npos) << info;
    EXPECT_NE(info.find("codec_name=aac"), std::string::npos) << info;
    EXPECT_EQ(field(info, "width"), "1600");
    EXPECT_EQ(field(info, "height"), "1200");
    EXPECT_EQ(field(info, "display_aspect_ratio"), "4:3");
    for (const char* tag : {"color_space", "color_primaries", "color_transfer"})
        EXPECT_EQ(field(info, tag), "bt709");
    EXPECT_EQ(field(info, "color_range"), "tv");

    // A headless decode of everything, without a complaint.
    const std::string decode =
        shell_output("ffmpeg -v error -i '" + mp4 + "' -f null - 2>&1; echo status=$?");
    // Error text is folded into the output ahead of the status line, so equality demands both
    // silence and exit status 0.
    EXPECT_EQ(decode, "status=0\n");
}

// Each shape the options ask for, as ffprobe reads it back.
TEST_F(VideoExportMp4, SizeAndAspectOptions) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* width;
        const char* height;
        const char* sample_aspect;
        const char* display_aspect;
    };
    // Display aspect is width x sample aspect / height: 320 x 5/6 over 200 is 4:3, and with square
    // pixels 320 over 200 is 8:5.
    const Case cases[] = {
        {"native.mp4", {"--native"}, "320", "200", "5:6", "4:3"},
        {"square.mp4", {"--pixel-aspect", "square"}, "1600", "1000", "1:1", "8:5"},
        {"native_square.mp4", {"--native", "--pixel-aspect", "square"}, "320", "200", "1:1", "8:5"},
        // Wider than 4:3: black bars left and right.
        {"hd.mp4", {"--size", "1280x720"}, "1280", "720", "1:1", "16:9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string info = probe(export_to(c.name, c.options),
                                       "stream=width,height,sample_aspect_ratio,display_aspect_ratio");
        EXPECT_EQ(field(info, "width"), c.width);
        EXPECT_EQ(field(info, "height"), c.height);
        EXPECT_EQ(field(info, "sample_aspect_ratio"), c.sample_aspect);
        EXPECT_EQ(field(info, "display_aspect_ratio"), c.display_aspect);
    }
    // In 1280 x 720 the 4:3 picture is 960 wide in the middle: the edges are black.
    const DecodedFile hd = decode_export(dir_ + "/hd.mp4", AV_PIX_FMT_RGB24);
    ASSERT_TRUE(hd.ok) << hd.error;
    ASSERT_FALSE(hd.frames.empty());
    const std::vector<uint8_t>& rgb = hd.frames[0].planes;
    int bright_edge = 0, bright_middle = 0;
    for (int y = 0; y < 720; ++y) {
        // The bars are (1280 - 960) / 2 = 160 columns wide, so 159 is the left bar's innermost
        // column and its mirror, 1120, the right one's.
        for (int x : {0, 100, 159})
            bright_edge += rgb[(y * 1280 + x) * 3] > 24 || rgb[(y * 1280 + 1279 - x) * 3] > 24;
        // Without lit pixels in the middle column, a wholly black frame would pass the edge check.
        bright_middle += rgb[(y * 1280 + 640) * 3 + 1] > 24;
    }
    EXPECT_EQ(bright_edge, 0);
    EXPECT_GT(bright_middle, 100);
}

TEST_F(VideoExportMp4, QualityAgainstTheLosslessExport) {
    const DecodedFile lossy = decode_export(export_to("quality.mp4"), AV_PIX_FMT_YUV420P);
    // Only the output name differs between the two exports, so its ending is what selects the
    // lossless form.
    const DecodedFile exact = decode_export(export_to("quality.mkv"), AV_PIX_FMT_YUV420P);
    ASSERT_TRUE(lossy.ok && exact.ok);
    ASSERT_EQ(lossy.frames.size(), exact.frames.size());
    // PSNR over every sample of the three planes, as in the codec's format.
    double squares = 0;
    double count = 0;
    for (size_t f = 0; f < exact.frames.size(); ++f) {
        const std::vector<uint8_t>& a = lossy.frames[f].planes;
        const std::vector<uint8_t>& b = exact.frames[f].planes;
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
            squares += d * d;
        }
        count += static_cast<double>(a.size());
    }
    // squares / count is the mean squared error; 45 dB allows about 2.06, an error near 1.4
    // levels. Identical pictures give infinity and pass, while no frames at all gives NaN and
    // fails.
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / count));
    EXPECT_GE(psnr, 45.0);
    RecordProperty("psnr_db", std::to_string(psnr));
}

}  // namespace
