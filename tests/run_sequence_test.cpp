// SPDX-License-Identifier: MIT
// The run sequence inside the test process, for what cannot be made from
// outside: a device whose interrupt scan hears nothing, a driver that gets no
// buffer memory, and the user quitting from the window.
#include "player/run_sequence.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "pcsvc/pc_video.h"
#include "pcsvc/voice_kit.h"
#include "platform/display/display.h"
#include "platform/display/display_testing.h"
#include "platform/voice/detail/voice_device.h"
#include "platform/voice/voice_testing.h"
#include "tests/fli_fixture.h"
#include "tests/program_run.h"
#include "voc/voc_write.h"

namespace {

struct SequenceRun {
    int exit_status;
    std::string out;
    double seconds;
};

// trelk_run with standard output caught in a file.
SequenceRun run_sequence(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "trelk");
    std::vector<char*> argv = c_strings(args);
    const std::string out_path = dir + "/stdout.txt";
    std::fflush(stdout);
    const int saved = dup(1);
    FILE* out = std::fopen(out_path.c_str(), "w");
    dup2(fileno(out), 1);
    const auto start = std::chrono::steady_clock::now();
    const int status = trelk_run(static_cast<int>(args.size()), argv.data());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::fclose(out);
    return {status, file_text(out_path), seconds};
}

class RunSequence : public ::testing::Test {
protected:
    void SetUp() override {
        // The run happens in this process: no window, no sound card.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        dir = fixture_temp_dir();
        std::vector<FixtureImage> images;
        for (int i = 0; i < 3; ++i) images.push_back(fixture_test_image(i));
        ASSERT_TRUE(fixture_write_file(dir + "/anim.fli", fixture_animation(images, 2)));
        FixtureBytes damaged = fixture_animation(images, 2);
        damaged[128 + 4] ^= 0xFF;  // frame 1's magic
        ASSERT_TRUE(fixture_write_file(dir + "/damaged.fli", damaged));
        const std::vector<uint8_t> samples(static_cast<size_t>(VOICE_SECONDS * 11000), 0xC0);
        ASSERT_TRUE(fixture_write_file(dir + "/voice.voc", voc_make_pcm8(11025, samples)));
        const std::vector<uint8_t> short_samples(5500, 0xC0);
        ASSERT_TRUE(fixture_write_file(dir + "/short.voc", voc_make_pcm8(11025, short_samples)));
        VocBytes bad = voc_make_pcm8(11025, short_samples);
        bad[24] ^= 0x01;  // the check word no longer matches
        ASSERT_TRUE(fixture_write_file(dir + "/bad.voc", bad));
        VocBytes silent = voc_file_header();
        voc_put_end(silent);
        ASSERT_TRUE(fixture_write_file(dir + "/silent.voc", silent));
        voice_driver_seams() = VoiceDriverSeams{};
    }
    void TearDown() override {
        voice_driver_seams() = VoiceDriverSeams{};
        std::filesystem::remove_all(dir);
    }

    static constexpr double VOICE_SECONDS = 3.0;
    std::string dir;
};

TEST_F(RunSequence, KitFailuresBeforeTheVoicePrintTheirMessage) {
    struct Case {
        const char* what;
        void (*set_up)(VoiceDriverSeams&);
        const char* out;
    };
    const Case cases[] = {
        {"interrupt scan hears nothing", [](VoiceDriverSeams& s) { s.deaf_device = true; },
         "Interrupt error\n"},
        {"no memory for the disk buffer", [](VoiceDriverSeams& s) { s.buffer_bytes_max = 4096; },
         "Driver error =  1\nDOS error =  8\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        voice_driver_seams() = VoiceDriverSeams{};
        c.set_up(voice_driver_seams());
        const SequenceRun run = run_sequence(dir, {dir + "/anim.fli", dir + "/voice.voc"});
        EXPECT_EQ(run.exit_status, EXIT_RUN_FAILED);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(voice_status.load(), 0);
        // No device is left playing for a driver that never came up.
        EXPECT_FALSE(voice_device_is_open());
    }
}

// Whatever a run meets once the kit is up, it ends with the text mode back,
// the window closed, the voice silent and the kit shut down (the kit holds
// SDL's audio from voice_init to voice_terminate).
TEST_F(RunSequence, EveryPathAfterTheKitCameUpPutsEverythingBack) {
    struct Case {
        const char* what;
        const char* fli;
        const char* voc;
        const char* video_driver;
        const char* out;  // "{voc}" stands for the voice file's name
        int exit_status;
    };
    const Case cases[] = {
        {"voice file missing", "anim.fli", "missing.voc", "dummy", "", EXIT_RUN_FAILED},
        {"voice header wrong", "anim.fli", "bad.voc", "dummy", "Open {voc} file error\n", EXIT_RUN_FAILED},
        {"no display", "anim.fli", "short.voc", "none-such", "Not a vga/mcga display\n", EXIT_RUN_FAILED},
        {"animation missing", "missing.fli", "short.voc", "dummy", "Can't find file\n", EXIT_RUN_FAILED},
        {"first frame damaged", "damaged.fli", "short.voc", "dummy", "File internally damaged\n",
         EXIT_RUN_FAILED},
        {"voice over before the first frame", "anim.fli", "silent.voc", "dummy", "", EXIT_RUN_OK},
        {"voice played out", "anim.fli", "short.voc", "dummy", "", EXIT_RUN_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("SDL_VIDEODRIVER", c.video_driver, 1);
        const std::string voc = dir + "/" + c.voc;
        const SequenceRun run = run_sequence(dir, {dir + "/" + c.fli, voc});
        EXPECT_EQ(run.exit_status, c.exit_status);
        std::string out = c.out;
        if (const size_t at = out.find("{voc}"); at != std::string::npos) out.replace(at, 5, voc);
        EXPECT_EQ(run.out, out);
        EXPECT_EQ(video_get_mode(), VIDEO_MODE_TEXT);
        EXPECT_FALSE(display_is_open());
        EXPECT_EQ(voice_status.load(), 0);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the kit was left up";
    }
}

std::atomic<bool> window_has_shown{false};
void note_window_shown(const uint32_t*) {
    window_has_shown.store(true);
}

// Escape or closing the window ends the run the ordinary way: the voice
// stops, nothing is printed, the run counts as a normal end.
TEST_F(RunSequence, QuittingFromTheWindowEndsTheRunEarly) {
    SDL_Event escape{};
    escape.type = SDL_KEYDOWN;
    escape.key.state = SDL_PRESSED;
    escape.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    escape.key.keysym.sym = SDLK_ESCAPE;
    SDL_Event close_window{};
    close_window.type = SDL_QUIT;
    for (const SDL_Event& event : {escape, close_window}) {
        SCOPED_TRACE(event.type);
        // The user asks once the window is there, which it is when it has been
        // given its first picture; SDL's event queue exists from then on.
        window_has_shown.store(false);
        display_watch_window(note_window_shown);
        std::thread user([event] {
            while (!window_has_shown.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            SDL_Event copy = event;
            SDL_PushEvent(&copy);
        });
        const SequenceRun run = run_sequence(dir, {dir + "/anim.fli", dir + "/voice.voc"});
        user.join();
        display_watch_window(nullptr);
        EXPECT_EQ(run.exit_status, EXIT_RUN_OK);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(voice_status.load(), 0);
        // The user asked half a second in; a run that went on would last the
        // voice's three seconds, which leaves a busy machine seconds to spare.
        EXPECT_GT(run.seconds, 0.4);
        EXPECT_LT(run.seconds, VOICE_SECONDS * 0.9) << "the run went on after the user quit";
    }
}

}  // namespace
