// flitool export to video as a user meets it: the length without a voice,
// the one-line summary, refused options, damaged inputs that leave nothing
// behind and never touch a file that was there, and voices the driver
// treats specially.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/media_fixture.h"
#include "tests/video_export_fixture.h"
#include "tools/media/video_schedule.h"
#include "voc/voc_format.h"

namespace {

constexpr int16_t SPEED = 4;
constexpr uint8_t TIME_CONSTANT = 0xA6;

class VideoExportCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fixture_temp_dir();
        fli_ = dir_ + "/anim.fli";
        ASSERT_TRUE(fixture_write_file(fli_, fixture_animation(held_frame_images(), SPEED)));
    }
    std::string write(const std::string& name, const FixtureBytes& bytes) {
        EXPECT_TRUE(fixture_write_file(dir_ + "/" + name, bytes));
        return dir_ + "/" + name;
    }
    std::string dir_, fli_;
};

TEST_F(VideoExportCli, WithoutAVoiceItPlaysThePassesAskedFor) {
    const VideoSchedule schedule = video_schedule_for(4, SPEED);
    for (int loops : {1, 3}) {
        SCOPED_TRACE(loops);
        const std::string out = dir_ + "/loops" + std::to_string(loops) + ".mp4";
        std::vector<std::string> arguments{"export", fli_, "--native"};
        if (loops > 1) arguments.insert(arguments.end(), {"--loops", std::to_string(loops)});
        arguments.push_back(out);
        const ProgramRun run = run_flitool(arguments);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        // Not a terminal: no progress line, just the summary.
        EXPECT_EQ(run.err, "");
        const double seconds =
            static_cast<double>(video_schedule_instant_cycles(schedule, 4 * loops)) / VIDEO_TIMER_HZ;
        char expected[64];
        std::snprintf(expected, sizeof expected, ": %.3f s, ", seconds);
        EXPECT_EQ(run.out.rfind(out + expected, 0), 0u) << run.out;
        EXPECT_NE(run.out.find("320 x 200, H.264"), std::string::npos) << run.out;
        const DecodedFile file = decode_export(out, AV_PIX_FMT_NONE, false);
        ASSERT_TRUE(file.ok);
        // Frames 2 and 3 are one picture: 3 frames a pass.
        EXPECT_EQ(file.packet_seconds.size(), static_cast<size_t>(3 * loops));
        EXPECT_TRUE(file.audio_codec.empty());
    }
}

TEST_F(VideoExportCli, RefusesWhatItCannotWrite) {
    const std::string voc = write("voice.voc", mixed_voice(TIME_CONSTANT, 0, 500, 500));
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{fli_, dir_ + "/out.avi"},
         1,
         "writes MP4 (.mp4), Matroska (.mkv), WebM (.webm) and QuickTime (.mov)"},
        {{fli_, "--voice", voc, "--loops", "2", dir_ + "/out.mp4"},
         2,
         "--loops is for an export without a voice"},
        {{fli_, "--crf", "20", dir_ + "/out.mkv"}, 1, "--crf sets the quality of lossy video"},
        {{fli_, "--lossless", "--crf", "20", dir_ + "/out.mp4"}, 1, "--crf sets the quality of lossy video"},
        {{fli_, "--preset", "slow", dir_ + "/out.webm"}, 1, "--preset is for H.264"},
        {{fli_, "--preset", "sideways", dir_ + "/out.mp4"}, 1, "preset sideways"},
        {{fli_, "--native", "--size", "640x480", dir_ + "/out.mp4"}, 1, "--native keeps the file's own size"},
        {{fli_, "--size", "641x480", dir_ + "/out.mp4"}, 1, "--size takes even sides"},
        {{fli_, "--size", "big", dir_ + "/out.mp4"}, 2, "--size big: not a value it takes"},
        {{fli_, "--pixel-aspect", "round", dir_ + "/out.mp4"}, 2, "not a value it takes"},
        {{fli_, "--voice"}, 2, "--voice needs a value"},
        {{dir_ + "/missing.fli", dir_ + "/out.mp4"}, 1, "missing.fli: Can't find file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"export"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = run_flitool(arguments);
        EXPECT_EQ(run.exit_status, c.status) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(directory_entries(dir_), (std::vector<std::string>{"anim.fli", "voice.voc"}));
}

// A damaged input ends with the reader's message; the file that had the
// A damaged FLC ends with the general reader's message, as an FLI does with
// the classic reader's, and leaves nothing behind.
TEST_F(VideoExportCli, DamagedFlcFilesLeaveNothingBehind) {
    const std::string flc = dir_ + "/anim.flc";
    ASSERT_TRUE(write_test_flc(flc, 33, 17, 4, 40));
    FixtureBytes cut = file_bytes(flc);
    cut.resize(cut.size() - 20);  // into the ring frame
    write("cut.flc", cut);
    FixtureBytes huge = file_bytes(flc);
    huge[8] = 0x00;  // width 4352
    huge[9] = 0x11;
    write("huge.flc", huge);
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"cut.flc", "cut.flc: frame 5: File too short"},
        {"huge.flc", "huge.flc: Picture larger than 4096 x 4096 or empty"},
    };
    for (const Case& c : cases) {
        const ProgramRun run =
            run_flitool({"export", dir_ + "/" + c.name, "--loops", "2", dir_ + "/out.mkv"});
        EXPECT_EQ(run.exit_status, 1) << c.message;
        EXPECT_EQ(run.err, std::string("flitool export: ") + dir_ + "/" + c.message + "\n");
    }
    EXPECT_EQ(directory_entries(dir_),
              (std::vector<std::string>{"anim.flc", "anim.fli", "cut.flc", "huge.flc"}));
}

// output's name keeps its contents and nothing else is left.
TEST_F(VideoExportCli, DamagedInputsLeaveNothingBehind) {
    const std::string voc = write("voice.voc", mixed_voice(TIME_CONSTANT, 20, 2000, 2000));
    VocBytes bad_header = mixed_voice(TIME_CONSTANT, 0, 500, 500);
    bad_header[24] ^= 0xFF;  // the check word
    const std::string bad_voc = write("bad.voc", bad_header);
    FixtureBytes cut = file_bytes(fli_);
    cut.resize(cut.size() - 100);  // into the ring frame
    const std::string cut_fli = write("cut.fli", cut);
    const std::string no_ring =
        write("noring.fli", fixture_animation(held_frame_images(), SPEED, FixturePixelChunk::LC, false));
    struct Case {
        std::string animation, voice;
        const char* message;
    };
    const Case cases[] = {
        {fli_, bad_voc, "bad.voc: not a Creative Voice File (header check failed)"},
        {cut_fli, voc, "cut.fli: frame 5: File too short"},
        // The player ends the same way at the end of the first pass.
        {no_ring, voc, "noring.fli: frame 5: File too short"},
        {fli_, dir_ + "/none.voc", "none.voc: No such file or directory"},
    };
    // An earlier video, which only a good export replaces.
    const FixtureBytes old_video{0x1A, 0x45, 0xDF, 0xA3, 'o', 'l', 'd'};
    const std::string out = write("out.mkv", old_video);
    for (const Case& c : cases) {
        const ProgramRun run = run_flitool({"export", c.animation, "--voice", c.voice, out});
        EXPECT_EQ(run.exit_status, 1) << c.message;
        EXPECT_EQ(run.err, std::string("flitool export: ") + dir_ + "/" + c.message + "\n");
        EXPECT_EQ(file_bytes(out), old_video);
    }
    EXPECT_EQ(directory_entries(dir_), (std::vector<std::string>{"anim.fli", "bad.voc", "cut.fli",
                                                                 "noring.fli", "out.mkv", "voice.voc"}));

    // Without a ring frame a voice that ends within the first pass plays as
    // in the player, which never needs the ring frame then.
    const std::string short_voc = write("short.voc", mixed_voice(TIME_CONSTANT, 0, 500, 500));
    const ProgramRun run = run_flitool({"export", no_ring, "--voice", short_voc, out});
    EXPECT_EQ(run.exit_status, 0) << run.err;
}

TEST_F(VideoExportCli, VoicesTheDriverTreatsSpecially) {
    // A marker of 0 sets the status word to 0 where the sound reaches it,
    // and the player stops there: 0.2 s of 11,111 Hz in, at 48 kHz.
    VocBytes stopping = voc_file_header();
    const std::vector<uint8_t> burst = burst_samples(2222);
    voc_put_sound(stopping, TIME_CONSTANT, 0, burst);
    voc_put_marker(stopping, 0);
    voc_put_sound(stopping, TIME_CONSTANT, 0, burst);
    voc_put_end(stopping);
    // An endless repeat would never end: it plays once, with a note.
    VocBytes endless = voc_file_header();
    voc_put_repeat(endless, VOC_REPEAT_ENDLESS);
    voc_put_sound(endless, TIME_CONSTANT, 0, burst);
    voc_put_repeat_end(endless);
    voc_put_end(endless);
    struct Case {
        const char* name;
        VocBytes voice;
        size_t samples;
        const char* note;
    };
    const Case cases[] = {
        {"stopping.voc", stopping, 9600, ""},
        {"endless.voc", endless, 9600, "a repeat without end plays once here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string voc = write(c.name, c.voice);
        const std::string out = dir_ + "/" + c.name + ".mkv";
        const ProgramRun run = run_flitool({"export", fli_, "--voice", voc, "--native", out});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_NE(run.err.find(c.note), std::string::npos) << run.err;
        const DecodedFile file = decode_export(out, AV_PIX_FMT_NONE, false);
        ASSERT_TRUE(file.ok);
        EXPECT_EQ(file.samples.size(), c.samples);
    }
}

}  // namespace
