// SPDX-License-Identifier: MIT
// Bounded work for hostile lengths, as a user meets it on the real flitool:
// a voice of nested repeats or an animation looped for years is refused
// by video export and by flitool voc with the bound named, or cut where
// --max-seconds and --max-frames say; the refusal comes before any work
// and leaves nothing.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/built_programs.h"
#include "tests/media_fixture.h"
#include "tests/video_export_fixture.h"
#include "tests/voc_fixture.h"
#include "tools/video/video_schedule.h"

namespace {

constexpr int16_t SPEED = 4;
// The slowest FLI speed: about 468 s a frame.
constexpr int16_t SLOWEST_SPEED = 32767;

class ExportBounds : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fixture_temp_dir();
        fli_ = dir_ + "/anim.fli";
        slow_ = dir_ + "/slow.fli";
        nested_ = dir_ + "/nested.voc";
        // 3,000 plays of 3,000 plays of 10 ms: 25 hours.
        day_long_ = dir_ + "/day.voc";
        ASSERT_TRUE(fixture_write_file(day_long_, voc_nested_repeats(2, 2999)));
        ASSERT_TRUE(fixture_write_file(fli_, fixture_animation(held_frame_images(), SPEED)));
        ASSERT_TRUE(fixture_write_file(slow_, fixture_animation(held_frame_images(), SLOWEST_SPEED)));
        ASSERT_TRUE(fixture_write_file(nested_, voc_nested_repeats()));
    }
    std::vector<std::string> inputs() const { return {"anim.fli", "day.voc", "nested.voc", "slow.fli"}; }
    std::string dir_, fli_, slow_, nested_, day_long_;
};

double seconds_of_frames(int16_t speed, int64_t frames) {
    return static_cast<double>(video_schedule_instant_cycles(video_schedule_for(4, speed), frames)) /
           TIMER_HZ;
}

std::string summary_seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, ": %.3f s, ", seconds);
    return text;
}

TEST_F(ExportBounds, VideoBeyondADayIsRefusedUnlessBounded) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;  // after "export", before the output
        const char* message;
    };
    const Case cases[] = {
        {"voice of nested repeats", {fli_, "--voice", nested_}, "the voice lasts more than "},
        {"slow animation looped", {slow_, "--loops", "100000"}, "the animation lasts more than "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments{"export"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back(dir_ + "/out.mkv");
        const ProgramRun run = run_flitool(arguments);
        EXPECT_EQ(run.exit_status, 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("more than the 24 hours a video export writes unless --max-seconds S or "
                               "--max-frames N bounds it"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(directory_entries(dir_), inputs());
    }
}

TEST_F(ExportBounds, MaxSecondsAndMaxFramesCutTheVideo) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;  // after "export", before the output
        double seconds;
    };
    const Case cases[] = {
        {"nested voice, seconds", {fli_, "--voice", nested_, "--max-seconds", "1.5"}, 1.5},
        // 7 frames end where frame 8 would be shown; the voice ends there too.
        {"nested voice, frames",
         {fli_, "--voice", nested_, "--max-frames", "7"},
         seconds_of_frames(SPEED, 7)},
        {"passes, frames", {fli_, "--loops", "3", "--max-frames", "5"}, seconds_of_frames(SPEED, 5)},
        {"slow passes, seconds", {slow_, "--loops", "100000", "--max-seconds", "600"}, 600},
        {"bounds beyond the file",
         {fli_, "--max-seconds", "1e300", "--max-frames", "999999"},
         seconds_of_frames(SPEED, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir_ + "/out.mkv";
        std::vector<std::string> arguments{"export"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back(out);
        const ProgramRun run = run_flitool(arguments);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.out.rfind(out + summary_seconds(c.seconds), 0), 0u) << run.out;
        const DecodedFile file = decode_export(out, AV_PIX_FMT_NONE, false);
        ASSERT_TRUE(file.ok) << file.error;
        const bool voiced = c.arguments[1] == "--voice";
        EXPECT_EQ(file.audio_codec.empty(), !voiced);
        // The voice (mono, 48 kHz) ends with the video.
        if (voiced) {
            EXPECT_EQ(file.samples.size(), static_cast<size_t>(std::llround(c.seconds * 48000)));
        }
    }
}

// A second of a tone at 8 kHz as a sound file libsndfile writes.
bool write_sound_file(const std::string& path, int format) {
    SF_INFO layout{};
    layout.samplerate = 8000;
    layout.channels = 1;
    layout.format = format | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &layout);
    if (file == nullptr) return false;
    std::vector<int16_t> tone(8000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(8000 * std::sin(0.1 * static_cast<double>(i)));
    const bool ok = sf_write_short(file, tone.data(), static_cast<sf_count_t>(tone.size())) ==
                    static_cast<sf_count_t>(tone.size());
    return sf_close(file) == 0 && ok;
}

// A voice that is not a VOC file is judged by the length its header gives:
// a FLAC whose header claims 25 hours is refused before any work, and any
// sound file is cut where the bounds say.
TEST_F(ExportBounds, SoundFileVoicesAreBoundedToo) {
    const std::string wav = dir_ + "/voice.wav", flac = dir_ + "/claims.flac";
    ASSERT_TRUE(write_sound_file(wav, SF_FORMAT_WAV));
    ASSERT_TRUE(write_sound_file(flac, SF_FORMAT_FLAC));
    // The total sample count: the low 36 bits of the eight bytes that hold
    // the rate, channels and sample size in STREAMINFO, the first block.
    Bytes bytes = file_bytes(flac);
    ASSERT_GT(bytes.size(), 26u);
    constexpr size_t TOTAL_AT = 4 + 4 + 10;
    uint64_t field = 0;
    for (size_t i = 0; i < 8; ++i) field = field << 8 | bytes[TOTAL_AT + i];
    const uint64_t total = uint64_t{8000} * 25 * 3600;
    field = (field & ~((uint64_t{1} << 36) - 1)) | total;
    for (size_t i = 0; i < 8; ++i) bytes[TOTAL_AT + i] = static_cast<uint8_t>(field >> (56 - 8 * i));
    ASSERT_TRUE(fixture_write_file(flac, bytes));

    const std::string out = dir_ + "/out.mkv";
    const ProgramRun refused = run_flitool({"export", fli_, "--voice", flac, out});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.err,
              "flitool export: " + flac +
                  ": the voice lasts more than 1 day, more than the 24 hours a video export writes "
                  "unless --max-seconds S or --max-frames N bounds it\n");
    EXPECT_FALSE(std::filesystem::exists(out));
    struct Case {
        std::string voice;
        std::vector<std::string> bound;
        double seconds;
    };
    const Case cases[] = {
        {flac, {"--max-seconds", "0.5"}, 0.5},
        {wav, {"--max-seconds", "0.25"}, 0.25},
        {wav, {"--max-frames", "7"}, seconds_of_frames(SPEED, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voice + " " + c.bound[0]);
        const ProgramRun run = run_flitool({"export", fli_, "--voice", c.voice, c.bound[0], c.bound[1], out});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.out.rfind(out + summary_seconds(c.seconds), 0), 0u) << run.out;
        const DecodedFile file = decode_export(out, AV_PIX_FMT_NONE, false);
        ASSERT_TRUE(file.ok) << file.error;
        EXPECT_EQ(file.samples.size(), static_cast<size_t>(std::llround(c.seconds * 48000)));
        std::filesystem::remove(out);
    }
}

// A sound file: what the format cannot hold is refused as before, and
// what it can is refused beyond a day unless --max-seconds bounds it.
TEST_F(ExportBounds, SoundBeyondADayIsRefusedUnlessBounded) {
    struct Case {
        std::string voice, output;
        const char* message;
    };
    const std::string day_refusal =
        "the sound lasts more than 1 day, more than the 24 hours flitool voc writes unless --max-seconds S "
        "bounds it\n";
    const Case cases[] = {
        {nested_, "out.flac", "the sound is too long for a FLAC file\n"},
        {nested_, "out.wav", "the sound is too long for a WAV file\n"},
        {day_long_, "out.flac", day_refusal.c_str()},
        {day_long_, "out.wav", day_refusal.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voice + " " + c.output);
        const std::string out = dir_ + "/" + c.output;
        const ProgramRun run = run_flitool({"voc", c.voice, out});
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.err, "flitool voc: " + out + ": " + c.message);
        EXPECT_EQ(directory_entries(dir_), inputs());
    }
    for (const std::string& voice : {nested_, day_long_}) {
        const std::string out = dir_ + "/bounded.flac";
        const ProgramRun run = run_flitool({"voc", voice, out, "--max-seconds", "1.5"});
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.out, out + ": 8000 Hz, 1 channel, 16-bit\n");
        SF_INFO layout{};
        SNDFILE* file = sf_open(out.c_str(), SFM_READ, &layout);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(layout.frames, 12000);
        sf_close(file);
    }
}

// On a terminal the length and the picture size come before the work.
TEST_F(ExportBounds, ATerminalIsToldWhatWillBeWritten) {
    if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "needs script(1) for a terminal";
    const std::string out = dir_ + "/out.mkv";
    const std::string command = flitool_program() + " export '" + fli_ + "' --native --loops 2 '" + out + "'";
    const ProgramRun run = run_program({"/usr/bin/script", "-qec", command, "/dev/null"}, {}, dir_);
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "flitool export: %s: writing %.1f s of video, 8 frames of 320 x 200; --max-seconds S or "
                  "--max-frames N writes less",
                  out.c_str(), seconds_of_frames(SPEED, 8));
    const size_t note = run.out.find(expected);
    EXPECT_NE(note, std::string::npos) << run.out;
    EXPECT_LT(note, run.out.find(out + ": ")) << "the note comes before the summary";
}

TEST_F(ExportBounds, BoundsTakeOnlyLengthsAboveZero) {
    for (const std::vector<std::string>& bound : {std::vector<std::string>{"--max-frames", "0"},
                                                  {"--max-frames", "many"},
                                                  {"--max-seconds", "0"},
                                                  {"--max-seconds", "-3"},
                                                  {"--max-seconds", "inf"},
                                                  {"--max-seconds", "nan"}}) {
        SCOPED_TRACE(bound[0] + " " + bound[1]);
        const ProgramRun run = run_flitool({"export", fli_, bound[0], bound[1], dir_ + "/out.mp4"});
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_NE(run.err.find(bound[0] + " " + bound[1] + ": not a value it takes"), std::string::npos)
            << run.err;
    }
}

}  // namespace
