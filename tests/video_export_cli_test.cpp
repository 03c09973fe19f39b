// SPDX-License-Identifier: MIT
// flitool export to video as a user meets it: the length without a voice,
// the one-line summary, refused options, damaged inputs that leave nothing
// behind and never touch a file that was there, and voices the driver
// treats specially.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/media_fixture.h"
#include "tests/video_export_fixture.h"
#include "tools/video/video_schedule.h"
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
            static_cast<double>(video_schedule_instant_cycles(schedule, 4 * loops)) / TIMER_HZ;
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

// A stereo sound with `samples` interleaved, through libsndfile in `format`.
bool write_sound_file(const std::string& path, int format, int rate_hz, const std::vector<int16_t>& samples) {
    SF_INFO layout{};
    layout.samplerate = rate_hz;
    layout.channels = 2;
    layout.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &layout);
    if (file == nullptr) return false;
    const auto count = static_cast<sf_count_t>(samples.size());
    const bool ok = sf_write_short(file, samples.data(), count) == count;
    return sf_close(file) == 0 && ok;
}

// Any sound file flitool play takes is a voice for export, timed and
// resampled as a VOC file of the same sound is: the lossless ones give the
// very same samples.
TEST_F(VideoExportCli, VoiceTakesTheSoundFilesPlayTakes) {
    constexpr int RATE_HZ = 22050;
    std::vector<int16_t> samples(2 * RATE_HZ * 7 / 10);  // 0.7 s
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            static_cast<int16_t>(9000 * std::sin(static_cast<double>(i / 2) * (i % 2 ? 0.05 : 0.11)));
    std::vector<uint8_t> bytes;
    for (int16_t v : samples)
        bytes.insert(bytes.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    VocBytes voc = voc_file_header(0x0114);
    voc_put_sound_ext(voc, RATE_HZ, 16, 2, VOC_CODEC_PCM16, bytes);
    voc_put_end(voc);
    const std::string voc_path = write("voice.voc", voc);
    const auto export_with = [&](const std::string& voice) {
        const std::string out = voice + ".mkv";
        const ProgramRun run = run_flitool({"export", fli_, "--voice", voice, "--native", "--lossless", out});
        EXPECT_EQ(run.exit_status, 0) << run.err;
        return decode_export(out, AV_PIX_FMT_NONE, false);
    };
    const DecodedFile from_voc = export_with(voc_path);
    ASSERT_TRUE(from_voc.ok);
    ASSERT_EQ(from_voc.channels, 2);
    ASSERT_EQ(from_voc.samples.size(), 2u * 48000 * 7 / 10);
    struct Case {
        const char* name;
        int format;
        bool lossless;
    };
    const Case cases[] = {{"voice.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
                          {"voice.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true},
                          {"voice.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_sound_file(dir_ + "/" + c.name, c.format, RATE_HZ, samples));
        const DecodedFile file = export_with(dir_ + "/" + c.name);
        ASSERT_TRUE(file.ok);
        EXPECT_EQ(file.packet_seconds, from_voc.packet_seconds) << "the pictures keep their times";
        EXPECT_EQ(file.channels, 2);
        if (c.lossless) {
            EXPECT_TRUE(file.samples == from_voc.samples);
        } else {
            EXPECT_EQ(file.samples.size(), from_voc.samples.size());
        }
    }
    // Neither a VOC file nor a sound file: one line that says both.
    const std::string text = write("notes.txt", FixtureBytes(64, 'x'));
    const ProgramRun run = run_flitool({"export", fli_, "--voice", text, dir_ + "/text.mkv"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(
        run.err.rfind("flitool export: " + text + ": not a Creative Voice File, and not a sound file", 0), 0u)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/text.mkv"));
}

// --fps and --speed time a file of speed 0, which has no times of its own,
// and take the place of any file's speed.
TEST_F(VideoExportCli, PaceOptionsTimeTheFrames) {
    const std::string zero = write("zero.fli", fixture_animation(held_frame_images(), 0));
    const ProgramRun refused = run_flitool({"export", zero, dir_ + "/zero.mp4"});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_NE(refused.err.find("(--fps F or --speed N gives them some)"), std::string::npos) << refused.err;
    struct Case {
        std::string animation;
        std::vector<std::string> pace;
        VideoSchedule schedule;
    };
    const Case cases[] = {
        {zero, {"--fps", "25"}, video_schedule_for_fps(4, 25)},
        {zero, {"--fps", "29.97"}, video_schedule_for_fps(4, 29.97)},
        {fli_, {"--speed", "9"}, video_schedule_for(4, 9)},
        {fli_, {"--fps", "7"}, video_schedule_for_fps(4, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pace[1]);
        const std::string out = dir_ + "/paced.mkv";
        std::vector<std::string> arguments{"export", c.animation, "--native", "--loops", "2"};
        arguments.insert(arguments.end(), c.pace.begin(), c.pace.end());
        arguments.push_back(out);
        const ProgramRun run = run_flitool(arguments);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const DecodedFile file = decode_export(out, AV_PIX_FMT_NONE, false);
        ASSERT_TRUE(file.ok);
        // Frames 2 and 3 are one picture: 3 pictures a pass, at frames 0, 1, 3, 4, 5, 7.
        const std::vector<int64_t> shown = {0, 1, 3, 4, 5, 7};
        ASSERT_EQ(file.packet_seconds.size(), shown.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            const double expected =
                static_cast<double>(video_schedule_instant_cycles(c.schedule, shown[i])) / TIMER_HZ;
            EXPECT_NEAR(file.packet_seconds[i], expected, 0.0015) << i;
        }
        std::filesystem::remove(out);
    }
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--fps", "0"},
                                               {"--fps", "2000"},
                                               {"--speed", "0"},
                                               {"--speed", "40000"},
                                               {"--fps", "5", "--speed", "5"}}) {
        std::vector<std::string> arguments{"export", fli_};
        arguments.insert(arguments.end(), bad.begin(), bad.end());
        arguments.push_back(dir_ + "/bad.mp4");
        EXPECT_EQ(run_flitool(arguments).exit_status, 2) << bad[0] << " " << bad[1];
    }
}

}  // namespace
