// SPDX-License-Identifier: MIT
// Ten minutes of voice made of bursts between silences in a repeat, with an
// animation of a few flat pictures: where each burst starts and when each
// frame is shown, in our export and in ffmpeg's naive conversion of the same
// two files, against where the player has them.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "tests/media_fixture.h"
#include "tests/video_export_fixture.h"
#include "tools/video/video_schedule.h"

namespace {

constexpr int16_t SPEED = 5;
constexpr uint8_t TIME_CONSTANT = 0xA6;  // 1,000,000 / 90 Hz
constexpr double INPUT_FRAME_SECONDS = 90e-6;
constexpr int BURST_FRAMES = 2222;
constexpr uint32_t SILENCE_FRAMES = 3333;
constexpr int BURSTS = 1200;  // one before the repeat, 1199 in it
constexpr double BURST_SECONDS = (BURST_FRAMES + SILENCE_FRAMES) * INPUT_FRAME_SECONDS;
constexpr double VOICE_SECONDS = BURSTS * BURST_SECONDS;  // 599.94 s
constexpr double TOLERANCE_SECONDS = 0.0005;

// Where the sound rises through half of full level after a quiet stretch
// (and at the very start).
std::vector<double> burst_starts(const std::vector<int16_t>& samples, int channels, int rate_hz) {
    std::vector<double> starts;
    int64_t quiet = 0;
    bool armed = true;
    for (size_t i = 0; i + channels <= samples.size(); i += channels) {
        const int16_t level = samples[i];
        if (armed && level > 16000) {
            starts.push_back(static_cast<double>(i / channels) / rate_hz);
            armed = false;
        }
        quiet = level > -1000 && level < 1000 ? quiet + 1 : 0;
        if (quiet > rate_hz / 20) armed = true;
    }
    return starts;
}

// Flat pictures, all different, so that every frame shown is a frame in the file.
std::vector<FixtureImage> flat_images() {
    std::vector<FixtureImage> images(3);
    for (int i = 0; i < 3; ++i) {
        std::fill(images[i].pixels.begin(), images[i].pixels.end(), static_cast<uint8_t>(i + 1));
        images[i].colors[3 * (i + 1)] = static_cast<uint8_t>(20 * (i + 1));
    }
    return images;
}

struct Drift {
    double sound_seconds;
    int bursts_found;
    double worst_burst_error;  // over the bursts found
    int64_t frames;
    double worst_frame_error;  // over the frames found
    double last_frame_seconds;
};

Drift measure(const std::string& path, const VideoSchedule& schedule) {
    const DecodedFile file = decode_export(path, AV_PIX_FMT_NONE, false);
    EXPECT_TRUE(file.ok) << file.error;
    Drift drift{};
    if (!file.ok || file.sample_rate == 0) return drift;
    drift.sound_seconds = static_cast<double>(file.samples.size()) / file.channels / file.sample_rate;
    const std::vector<double> starts = burst_starts(file.samples, file.channels, file.sample_rate);
    drift.bursts_found = static_cast<int>(starts.size());
    for (size_t b = 0; b < starts.size(); ++b) {
        drift.worst_burst_error =
            std::max(drift.worst_burst_error, std::abs(starts[b] - static_cast<double>(b) * BURST_SECONDS));
    }
    drift.frames = static_cast<int64_t>(file.packet_seconds.size());
    for (size_t k = 0; k < file.packet_seconds.size(); ++k) {
        const double player =
            static_cast<double>(video_schedule_instant_cycles(schedule, static_cast<int64_t>(k))) / TIMER_HZ;
        drift.worst_frame_error =
            std::max(drift.worst_frame_error, std::abs(file.packet_seconds[k] - player));
    }
    drift.last_frame_seconds = file.packet_seconds.empty() ? 0 : file.packet_seconds.back();
    return drift;
}

void report(const char* route, const Drift& d) {
    std::cout << route << ": sound " << d.sound_seconds << " s of " << VOICE_SECONDS << " s, "
              << d.bursts_found << " of " << BURSTS << " burst starts, worst " << d.worst_burst_error * 1000
              << " ms off; " << d.frames << " frames, the last at " << d.last_frame_seconds << " s, worst "
              << d.worst_frame_error * 1000 << " ms off\n";
}

TEST(VideoExportDrift, OursKeepsThePlayersTimesOverTenMinutesAndTheNaiveRouteDoesNot) {
    const std::string dir = fixture_temp_dir();
    const std::string fli = dir + "/flat.fli", voc = dir + "/long.voc";
    ASSERT_TRUE(fixture_write_file(fli, fixture_animation(flat_images(), SPEED)));
    ASSERT_TRUE(
        fixture_write_file(voc, mixed_voice(TIME_CONSTANT, BURSTS - 2, BURST_FRAMES, SILENCE_FRAMES)));
    const VideoSchedule schedule = video_schedule_for(3, SPEED);

    const ProgramRun ours_run = run_flitool({"export", fli, "--voice", voc, "--native", dir + "/ours.mkv"});
    ASSERT_EQ(ours_run.exit_status, 0) << ours_run.err;
    const Drift ours = measure(dir + "/ours.mkv", schedule);
    report("flitool export", ours);
    EXPECT_NEAR(ours.sound_seconds, VOICE_SECONDS, 1.0 / 48000);
    EXPECT_EQ(ours.bursts_found, BURSTS);
    EXPECT_LE(ours.worst_burst_error, TOLERANCE_SECONDS);
    EXPECT_EQ(ours.frames,
              video_schedule_frames_before(schedule, std::llround(VOICE_SECONDS * 48000), 48000));
    EXPECT_LE(ours.worst_frame_error, TOLERANCE_SECONDS);

    const std::string naive = dir + "/naive.mkv";
    const std::string command = "ffmpeg -v error -nostdin -y -i '" + fli + "' -i '" + voc +
                                "' -c:v ffv1 -c:a flac '" + naive + "' 2>&1; echo status=$?";
    ASSERT_NE(shell_output(command).find("status=0"), std::string::npos);
    const Drift theirs = measure(naive, schedule);
    report("ffmpeg", theirs);
    // Silence dropped and the repeat not played out: the sound is minutes
    // short and its bursts run together; the pictures stop after one pass,
    // and even those are off, timed in 70ths of a second.
    EXPECT_LT(theirs.sound_seconds, VOICE_SECONDS - 60);
    EXPECT_LT(theirs.bursts_found, BURSTS);
    EXPECT_LT(theirs.last_frame_seconds, VOICE_SECONDS - 60);
    EXPECT_GT(theirs.worst_frame_error, 2 * TOLERANCE_SECONDS);
}

}  // namespace
