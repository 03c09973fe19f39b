// SPDX-License-Identifier: MIT
// Measures one trelk run from the inside: how long after the program starts
// the first sound reaches the audio device and the first animation frame is
// put on the screen, and what the whole run costs in CPU time.
//
// usage: trelk_startup [--windowed] ANIMATION.FLI VOICE.VOC
// Each picture handed to the window is looked at the moment it goes; run it
// with the SDL drivers to measure (SDL_VIDEODRIVER=dummy, or a real or
// virtual X display).
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/display/display.h"
#include "platform/display/display_testing.h"
#include "platform/voice/voice_testing.h"
#include "player/run_sequence.h"

namespace {

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t first_frame_ns = 0;

double seconds_of(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// The mode switch shows a black screen first; the first frame is the first
// picture with anything lit.
void note_first_frame(const uint32_t* pixels) {
    if (first_frame_ns != 0) return;
    for (int i = 0; i < 320 * 200; ++i) {
        if (pixels[i] != 0) {
            first_frame_ns = now_ns();
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // --windowed opens a window instead of taking the whole screen.
    if (argc > 1 && std::strcmp(argv[1], "--windowed") == 0) {
        display_set_fullscreen(false);
        argv[1] = argv[0];
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: trelk_startup [--windowed] ANIMATION.FLI VOICE.VOC\n");
        return 2;
    }
    display_watch_window(note_first_frame);
    const int64_t start_ns = now_ns();
    const int status = trelk_run(argc, argv);
    const int64_t end_ns = now_ns();
    const VoiceDriverTimes voice = voice_driver_times();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);

    const double run_seconds = static_cast<double>(end_ns - start_ns) / 1e9;
    const double cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    const auto after_start_ms = [start_ns](int64_t t) {
        return t == 0 ? -1.0 : static_cast<double>(t - start_ns) / 1e6;
    };
    std::printf("exit status          %d\n", status);
    std::printf("first sound          %.1f ms after start (voice started at %.1f ms)\n",
                after_start_ms(voice.first_sound_ns), after_start_ms(voice.start_ns));
    std::printf("first frame shown    %.1f ms after start\n", after_start_ms(first_frame_ns));
    std::printf("run                  %.3f s\n", run_seconds);
    if (voice.device_rate_hz != 0)
        std::printf("voice handed over    %.3f s of sound in %.3f s\n",
                    static_cast<double>(voice.frames_handed) / voice.device_rate_hz,
                    static_cast<double>(voice.last_sample_ns - voice.first_sound_ns) / 1e9);
    std::printf("CPU                  %.3f s = %.1f%% of one core\n", cpu_seconds,
                100.0 * cpu_seconds / run_seconds);
    std::printf("peak memory          %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return status;
}
