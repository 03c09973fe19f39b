// SPDX-License-Identifier: MIT
// flitool play end to end: the built program on FLI and FLC files, with and
// without sound, under SDL's dummy video and audio drivers.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "anim/flic_reader.h"
#include "animwrite/flc_create.h"
#include "tests/built_programs.h"
#include "tests/fli_fixture.h"
#include "tests/media_fixture.h"
#include "tests/voc_fixture.h"
#include "voc/voc_write.h"

namespace {

constexpr int SOUND_RATE_HZ = 11025;

// A 160 x 100 FLC of `frames` frames, a band moving down, 100 ms apart.
bool write_flc(const std::string& path, int frames) {
    constexpr int32_t width = 160, height = 100;
    FlcWriter writer{};
    bool ok = flc_create(path.c_str(), width, height, 100, &writer) == ERR_OK;
    std::vector<uint8_t> map(FLI_COLOR_MAP_BYTES, 255);
    for (int i = 0; i < frames && ok; ++i) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 0);
        std::fill_n(pixels.begin() + static_cast<ptrdiff_t>(i * 10 * width), 10 * width, 1);
        ok = flc_write_next(&writer, pixels.data(), map.data()) == ERR_OK;
    }
    ok = ok && flc_finish(&writer) == ERR_OK;
    flc_release(&writer);
    return ok;
}

// One second of a tone, as a VOC file and as a WAV file.
std::vector<uint8_t> tone_levels(double seconds) {
    std::vector<uint8_t> levels(static_cast<size_t>(seconds * SOUND_RATE_HZ));
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<uint8_t>(128 + 60 * std::sin(static_cast<double>(i) * 0.2));
    return levels;
}

bool write_wav(const std::string& path, double seconds) {
    SF_INFO layout{};
    layout.samplerate = SOUND_RATE_HZ;
    layout.channels = 1;
    layout.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &layout);
    if (file == nullptr) return false;
    std::vector<short> samples;
    for (uint8_t level : tone_levels(seconds)) samples.push_back(static_cast<short>((level - 128) * 256));
    const bool ok = sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size())) ==
                    static_cast<sf_count_t>(samples.size());
    return sf_close(file) == 0 && ok;
}

class FlitoolPlayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new std::string(fixture_temp_dir());
        std::vector<FixtureImage> images;
        for (int i = 0; i < 10; ++i) images.push_back(fixture_test_image(i));
        ASSERT_TRUE(fixture_write_file(fli(), fixture_animation(images, 3)));
        ASSERT_TRUE(write_flc(flc(), 5));
        const std::vector<uint8_t> levels = tone_levels(1.0);
        ASSERT_TRUE(fixture_write_file(voc(), voc_make_pcm8(SOUND_RATE_HZ, levels)));
        ASSERT_TRUE(write_wav(wav(), 1.0));
        FixtureBytes bytes;
        ASSERT_TRUE(fixture_read_file(fli(), &bytes));
        // The header and frame 1, then frame 2 cut short.
        bytes.resize(fixture_record_ends(bytes)[0] + 20);
        ASSERT_TRUE(fixture_write_file(damaged(), bytes));
        ASSERT_TRUE(fixture_write_file(text(), FixtureBytes{'h', 'e', 'l', 'l', 'o', '\n'}));
    }
    static void TearDownTestSuite() { delete dir_; }

    static std::string fli() { return *dir_ + "/walk.fli"; }
    static std::string flc() { return *dir_ + "/band.flc"; }
    static std::string voc() { return *dir_ + "/tone.voc"; }
    static std::string wav() { return *dir_ + "/tone.wav"; }
    static std::string damaged() { return *dir_ + "/damaged.fli"; }
    static std::string text() { return *dir_ + "/notes.txt"; }

    static std::string* dir_;
};
std::string* FlitoolPlayTest::dir_ = nullptr;

struct PlayCase {
    const char* name;
    std::vector<std::string> arguments;  // after "play"; names filled in by the fixture
    int exit_status;
    double min_seconds;  // the run lasts at least this long
    std::string error;   // standard error, whole; "usage" for any usage error
};

// A sound file's samples as libsndfile reads them.
std::vector<int16_t> sound_file_samples(const std::string& path) {
    SF_INFO layout{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &layout);
    if (file == nullptr) return {};
    std::vector<int16_t> samples(static_cast<size_t>(layout.frames * layout.channels));
    samples.resize(
        static_cast<size_t>(sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()))));
    sf_close(file);
    return samples;
}

// Runs `args` with SDL's disk audio driver, which writes what the device is
// given to `raw`: those samples, after the run's exit status.
std::vector<int16_t> played_samples(const std::vector<std::string>& args, const std::string& raw, int* status,
                                    std::string* err) {
    const ProgramRun run = run_program(args, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw}},
                                       std::filesystem::path(raw).parent_path().string(), 60);
    *status = run.exit_status;
    *err = run.err;
    const Bytes bytes = file_bytes(raw);
    std::filesystem::remove(raw);
    std::vector<int16_t> device(bytes.size() / 2);
    std::memcpy(device.data(), bytes.data(), device.size() * 2);
    return device;
}

bool is_sound(int16_t sample) {
    return sample != 0;
}

}  // namespace

TEST_F(FlitoolPlayTest, PlaysForTheRightTimeAndEndsWithTheRightStatus) {
    const std::string too_short =
        std::string("flitool play: ") + damaged() + ": frame 2: " + flic_error_text(ERR_SHORT_FILE) + "\n";
    const PlayCase cases[] = {
        // 10 frames at 20 a second, twice: the last goes up at 0.95 s and stays 0.05 s.
        {"fli two passes", {"--window", "--fps", "20", "--loop", "2", fli()}, 0, 1.0, ""},
        // 5 frames at the file's 100 ms, twice.
        {"flc two passes", {"--loop", "2", flc()}, 0, 1.0, ""},
        // 5 frames of 7 clock steps of 65 x 256 timer cycles: 0.488 s, not 0.5.
        {"flc speed in FLI units",
         {"--speed", "7", "--loop", "1", flc()},
         0,
         5 * 7 * 65 * 256 / 1193182.0,
         ""},
        // With a sound the animation loops until the sound's second is over.
        {"fli with voc", {"--fps", "50", fli(), voc()}, 0, 0.95, ""},
        {"flc with wav", {"--scale", "2", flc(), wav()}, 0, 0.95, ""},
        {"damaged", {"--loop", "1", damaged()}, 1, 0, too_short},
        {"not there",
         {"--loop", "1", *dir_ + "/gone.fli"},
         1,
         0,
         "flitool play: " + *dir_ + "/gone.fli: " + flic_error_text(ERR_NO_FILE) + "\n"},
        {"not a sound", {fli(), text()}, 1, 0, "not a sound file"},
        // With --loop the sound plays twice, the animation looping beside it.
        {"wav twice", {"--loop", "2", flc(), wav()}, 0, 1.95, ""},
        {"voc twice from half a second", {"--loop", "2", "--start", "0.5", fli(), voc()}, 0, 1.45, ""},
        {"no audio leaves the sound unread", {"--no-audio", "--loop", "1", flc(), text()}, 0, 0.5, ""},
        {"quiet, full screen, volume", {"-q", "--fullscreen", "--volume", "0", flc(), wav()}, 0, 0.95, ""},
        {"unknown option", {"--bogus", fli()}, 2, 0, "usage"},
        {"speed and fps", {"--speed", "3", "--fps", "9", fli()}, 2, 0, "usage"},
        {"volume too high", {"--volume", "101", fli()}, 2, 0, "usage"},
        {"start before 0", {"--start", "-1", fli()}, 2, 0, "usage"},
        {"full screen and a window", {"--fullscreen", "--scale", "2", fli()}, 2, 0, "usage"},
        {"bad shape", {"--pixel-aspect", "16:9", fli()}, 2, 0, "usage"},
        {"no file", {}, 2, 0, "usage"},
    };
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"play"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = run_flitool(arguments);
        EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
        EXPECT_GE(run.seconds, c.min_seconds);
        EXPECT_EQ(run.out, "");
        if (c.error == "usage") {
            EXPECT_NE(run.err.find("(usage: flitool play"), std::string::npos) << run.err;
        } else if (c.error.empty() || c.error.back() == '\n') {
            EXPECT_EQ(run.err, c.error);
        } else {
            EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        }
    }
}

// SDL's disk driver writes what the device is given: the sound's passes and
// its level, as the player mixes them.
TEST_F(FlitoolPlayTest, SoundPlaysItsPassesAtTheVolumeAsked) {
    struct SoundCase {
        std::vector<std::string> options;
        int passes;
        double level;  // of the file's own
    };
    const SoundCase cases[] = {
        {{}, 1, 1.0}, {{"--loop", "3", "--volume", "50"}, 3, 0.5}, {{"--volume", "0"}, 1, 0}};
    const std::vector<int16_t> file_samples = sound_file_samples(wav());
    ASSERT_FALSE(file_samples.empty());
    const int file_peak = *std::max_element(file_samples.begin(), file_samples.end());
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.passes);
        std::vector<std::string> args{flitool_program(), "play"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {flc(), wav()});
        int status = 0;
        std::string err;
        const std::vector<int16_t> device = played_samples(args, *dir_ + "/device.raw", &status, &err);
        ASSERT_EQ(status, 0) << err;
        ASSERT_GE(device.size(), file_samples.size() * c.passes);
        // The sound starts at once, whole passes one after the other, then silence.
        const auto first = std::find_if(device.begin(), device.end(), is_sound);
        const auto last = std::find_if(device.rbegin(), device.rend(), is_sound);
        if (c.level == 0) {
            EXPECT_EQ(first, device.end());
            continue;
        }
        const auto span = static_cast<double>(device.rend() - last - (first - device.begin()));
        EXPECT_NEAR(span, static_cast<double>(file_samples.size() * c.passes), 30.0);
        EXPECT_NEAR(*std::max_element(device.begin(), device.end()), file_peak * c.level, 2);
    }
}

// A start place (as Left and Right seek, and Home goes back to 0) starts
// the decoding there: a WAV file plays on from that very sample, in the
// pass the place falls in, and a VOC file for what is left of its passes.
TEST_F(FlitoolPlayTest, SoundStartsWhereThePlayStarts) {
    struct StartCase {
        const char* name;
        std::vector<std::string> options;
        bool voc;
        double seconds;  // of sound left to play from the start place
    };
    const StartCase cases[] = {
        {"wav from half a second", {"--start", "0.5"}, false, 0.5},
        {"wav, second pass", {"--loop", "2", "--start", "1.5"}, false, 0.5},
        {"wav, past the end", {"--start", "5"}, false, 0},
        {"voc, two passes from half a second", {"--loop", "2", "--start", "0.5"}, true, 1.5},
    };
    const std::vector<int16_t> file_samples = sound_file_samples(wav());
    ASSERT_EQ(file_samples.size(), static_cast<size_t>(SOUND_RATE_HZ));
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{flitool_program(), "play"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {flc(), c.voc ? voc() : wav()});
        int status = 0;
        std::string err;
        const std::vector<int16_t> device = played_samples(args, *dir_ + "/device.raw", &status, &err);
        ASSERT_EQ(status, 0) << err;
        const auto first = std::find_if(device.begin(), device.end(), is_sound);
        const auto last = std::find_if(device.rbegin(), device.rend(), is_sound).base();
        if (c.seconds == 0) {
            EXPECT_EQ(first, device.end());
            continue;
        }
        if (c.voc) {
            // 48 kHz stereo, give or take the resampler's edges at each
            // pass (a few milliseconds); a start not taken, or taken in the
            // wrong pass, is half a second or more off.
            EXPECT_NEAR(static_cast<double>(last - first), c.seconds * 48000 * 2, 1000);
            continue;
        }
        // The file's samples from the place on, exactly, then silence.
        const auto place = file_samples.end() - static_cast<ptrdiff_t>(std::ceil(c.seconds * SOUND_RATE_HZ));
        const auto expected_first = std::find_if(place, file_samples.end(), is_sound);
        const auto expected_last = std::find_if(file_samples.rbegin(), file_samples.rend(), is_sound).base();
        EXPECT_TRUE(std::equal(first, last, expected_first, expected_last));
    }
}

// Ctrl-C, and SIGTERM as a session's end sends it, end the player at once
// with the status a shell gives an interrupted program, paused or playing.
TEST_F(FlitoolPlayTest, InterruptEndsWithTheShellsStatus) {
    struct SignalCase {
        int signal;
        std::vector<std::string> arguments;
    };
    const SignalCase cases[] = {{SIGINT, {fli(), voc()}},
                                {SIGINT, {"--fps", "0.2", flc()}},
                                {SIGTERM, {"--loop", "5", flc(), wav()}}};
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.signal);
        std::vector<std::string> args{flitool_program(), "play"};
        args.insert(args.end(), c.arguments.begin(), c.arguments.end());
        RunningProgram player(args, {}, *dir_);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(player.signal(c.signal));
        const ProgramRun run = player.wait(30);
        EXPECT_EQ(run.exit_status, 128 + c.signal) << run.err;
        EXPECT_EQ(run.err, "");
    }
}

// Without a window system SDL falls back to a driver that shows nothing;
// the player says that no window can be opened instead of playing unseen.
TEST_F(FlitoolPlayTest, NoWindowSystemIsRefused) {
    const std::string capture_dir = fixture_temp_dir();
    const std::vector<std::string> args = {
        "/usr/bin/env",    "-u",   "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER",
        flitool_program(), "play", fli(),     voc()};
    const ProgramRun run =
        run_program(args, {{"SDL_AUDIODRIVER", "dummy"}, {"XDG_RUNTIME_DIR", capture_dir}}, capture_dir, 20);
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("flitool play: no window can be opened"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// A voice of nested repeats plays for ever: it is decoded as it plays, so
// the sound starts at once and goes on until the player is stopped (here
// after a few seconds), instead of waiting for a decode that never ends.
TEST_F(FlitoolPlayTest, AVoiceWithoutEndStartsAtOnceAndPlaysUntilStopped) {
    const std::string dir = fixture_temp_dir();
    const std::string nested = dir + "/nested.voc", disk = dir + "/device.raw";
    ASSERT_TRUE(fixture_write_file(nested, voc_nested_repeats()));
    const std::vector<std::string> args = {flitool_program(), "play", "--window", fli(), nested};
    const ProgramRun run =
        run_program(args, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", disk}}, dir, 4);
    EXPECT_EQ(run.exit_status, -1) << "still playing when stopped; " << run.err;
    const std::string bytes = file_text(disk);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    // The voice's levels (a ramp of 16 steps above the middle) reach the
    // device: at least a second's worth of 48 kHz stereo samples of sound.
    const auto sounding = std::count_if(samples.begin(), samples.end(), [](int16_t s) { return s > 256; });
    EXPECT_GT(sounding, 48000) << samples.size() << " samples written";
}
