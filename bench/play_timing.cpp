// SPDX-License-Identifier: MIT
// Plays an FLI file on the display with the real clock and reports how well
// the play loop keeps the file's pace and what it costs:
//   the achieved interval between frames against the file's (median, 99th
//   percentile and largest error), and the CPU time used per second played;
//   then, over 40 short plays, how soon the play ends after a stand-in voice
//   thread sets its status to 0 and wakes the PC, as the voice driver does:
//   apart for the status falling while the loop waits, and while it reads
//   and shows a frame (the decoder's wait for retrace included), which the
//   loop finishes before it asks again.
//
// usage: play_timing [--windowed] [SECONDS [SPEED [FILE.fli]]]
//   --windowed  a 960 x 720 window instead of the whole screen
//   SECONDS  how long to play (default 10)
//   SPEED    speed units per frame, as the play loop's speed argument
//            (default 1: the shortest interval, 65 clock units)
//   FILE     defaults to a built-in 320 x 200 animation of 24 frames
// SDL's own variables choose where it shows: SDL_VIDEODRIVER=dummy for no
// window, or run it under xvfb-run for a window on a virtual screen.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "anim/play.h"
#include "pcsvc/pc_video.h"
#include "platform/display/display.h"
#include "platform/display/display_testing.h"
#include "platform/pc.h"
#include "tests/fli_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    Clock::time_point stop_at;
    int16_t last_frame_number = -1;
    Clock::time_point last_call;
    // The first stop-test call after each frame: the frame has just been read
    // and shown (after the decoder's wait for retrace).
    std::vector<Clock::time_point> frame_shown;
    // The last call before each new frame number: within one poll of the
    // clock reading that ended the wait.
    std::vector<Clock::time_point> wait_ended;
};
Run run;

// The play ends when the time is up.
int16_t timing_stop_test(int16_t frame_number, int16_t, int16_t) {
    const Clock::time_point now = Clock::now();
    if (frame_number != run.last_frame_number) {
        if (run.last_frame_number > 0) run.wait_ended.push_back(run.last_call);
        run.last_frame_number = frame_number;
        if (frame_number > 0) run.frame_shown.push_back(now);
    }
    run.last_call = now;
    return now < run.stop_at ? 1 : 0;
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

void report_intervals(const char* what, const std::vector<Clock::time_point>& times,
                      double file_interval_ms) {
    std::vector<double> intervals, errors;
    for (size_t i = 1; i < times.size(); ++i) {
        const double ms = std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count();
        intervals.push_back(ms);
        errors.push_back(std::fabs(ms - file_interval_ms));
    }
    const double mean = std::chrono::duration<double, std::milli>(times.back() - times.front()).count() /
                        static_cast<double>(intervals.size());
    std::printf(
        "%-18s interval median %.3f ms, mean %.3f ms; error median %.3f ms, p99 %.3f ms, max %.3f ms\n", what,
        percentile(intervals, 0.5), mean, percentile(errors, 0.5), percentile(errors, 0.99),
        percentile(errors, 1.0));
}

// The stand-in voice: nonzero while it sounds; every stop-test call is kept.
std::atomic<uint16_t> voice_status{0};
struct VoiceCall {
    Clock::time_point at;
    int16_t frame_number;
};
std::vector<VoiceCall> voice_calls;

int16_t voice_sounds(int16_t frame_number, int16_t, int16_t) {
    voice_calls.push_back({Clock::now(), frame_number});
    return voice_status.load() != 0 ? 1 : 0;
}

struct VoiceEnd {
    double delay_ms;     // from the status falling to 0 to the play's return
    bool during_a_wait;  // false: it fell while a frame was read and shown
};

// Plays until a thread silences the voice at a random moment.
bool one_voice_end(const std::string& path, int16_t speed, std::mt19937& random, VoiceEnd* end) {
    voice_status.store(0xFFFF);
    voice_calls.clear();
    const auto sounds_for =
        std::chrono::microseconds(std::uniform_int_distribution<int>(150'000, 400'000)(random));
    Clock::time_point fell_silent;
    std::thread voice([&] {
        std::this_thread::sleep_for(sounds_for);
        fell_silent = Clock::now();
        voice_status.store(0);
        pc_wake();
    });
    const ErrCode result = anim_play_until(path.c_str(), speed, voice_sounds);
    const Clock::time_point ended = Clock::now();
    voice.join();
    if (result != ERR_OK || voice_calls.size() < 2) return false;
    // The last call saw the silence. If the one before it asked about the
    // same frame, the status fell while the loop waited; otherwise while it
    // read and showed the frame before, which the loop finishes first.
    const VoiceCall& before = voice_calls[voice_calls.size() - 2];
    end->delay_ms = std::chrono::duration<double, std::milli>(ended - fell_silent).count();
    end->during_a_wait = before.frame_number == voice_calls.back().frame_number && before.at <= fell_silent;
    return true;
}

void report_delays(const char* what, const std::vector<double>& delays) {
    if (delays.empty()) {
        std::printf("%-18s none\n", what);
        return;
    }
    std::printf("%-18s %zu plays: median %.3f ms, p99 %.3f ms, max %.3f ms\n", what, delays.size(),
                percentile(delays, 0.5), percentile(delays, 0.99), percentile(delays, 1.0));
}

void report_voice_ends(const std::string& path, int16_t speed) {
    constexpr int PLAYS = 40;
    std::mt19937 random(12345);
    std::vector<double> in_waits, in_frames;
    for (int i = 0; i < PLAYS; ++i) {
        VoiceEnd end{};
        if (!one_voice_end(path, speed, random, &end)) continue;
        (end.during_a_wait ? in_waits : in_frames).push_back(end.delay_ms);
    }
    report_delays("end after voice", in_waits);
    report_delays("  during a frame", in_frames);
}

std::string built_in_file() {
    std::vector<FixtureImage> images;
    for (int i = 0; i < 24; ++i) images.push_back(fixture_test_image(i));
    const std::string path = fixture_temp_dir() + "/play_timing.fli";
    if (!fixture_write_file(path, fixture_animation(images, 1))) return "";
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    pc_power_on();
    if (argc > 1 && std::string(argv[1]) == "--windowed") {
        display_set_fullscreen(false);
        --argc;
        ++argv;
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const auto speed = static_cast<int16_t>(argc > 2 ? std::atoi(argv[2]) : 1);
    const bool own_file = argc > 3;
    const std::string path = own_file ? argv[3] : built_in_file();
    if (path.empty() || seconds <= 0 || speed < 0) {
        std::fprintf(stderr, "usage: play_timing [--windowed] [SECONDS > 0 [SPEED >= 0 [FILE.fli]]]\n");
        return 2;
    }

    video_set_mode(VIDEO_MODE_13H);
    if (video_get_mode() != VIDEO_MODE_13H) {
        std::fprintf(stderr, "play_timing: no display (SDL_VIDEODRIVER=%s)\n",
                     std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "");
        return 1;
    }
    const Clock::time_point start = Clock::now();
    run.stop_at = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const double cpu_start = cpu_seconds();
    const int32_t shown_start = display_shown_count();
    const ErrCode result = anim_play_until(path.c_str(), speed, timing_stop_test);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpu_seconds() - cpu_start;
    const int32_t showings = display_shown_count() - shown_start;
    video_set_mode(VIDEO_MODE_TEXT);
    if (result != ERR_OK) {
        std::fprintf(stderr, "play_timing: %s\n", anim_error_text(result));
        return 1;
    }
    if (run.wait_ended.size() < 3) {
        std::fprintf(stderr, "play_timing: too few frames shown to measure\n");
        return 1;
    }

    // One clock unit is 256 cycles of the 1,193,182 Hz timer.
    const double file_interval_ms =
        speed * CLOCK_UNITS_PER_SPEED * CYCLES_PER_CLOCK_UNIT / static_cast<double>(TIMER_HZ) * 1000.0;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    std::printf("display            %s%s\n",
                display_backend() == DISPLAY_HEADLESS ? "headless"
                : driver != nullptr                   ? driver
                                                      : "SDL default",
                display_backend() == DISPLAY_HEADLESS ? ""
                : display_is_fullscreen()             ? ", full screen"
                                                      : ", window");
    std::printf("file               %s, speed %d\n", own_file ? path.c_str() : "built-in 24 frames", speed);
    std::printf("played             %.2f s, %zu frames, %d pictures shown\n", wall, run.frame_shown.size(),
                showings);
    std::printf("file interval      %.3f ms\n", file_interval_ms);
    report_intervals("frames shown", run.frame_shown, file_interval_ms);
    report_intervals("waits ended", run.wait_ended, file_interval_ms);
    // Other work on the machine shows in the figures; say how much there was.
    double load = 0;
    if (FILE* loadavg = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(loadavg, "%lf", &load) != 1) load = 0;
        std::fclose(loadavg);
    }
    std::printf("host load          %.2f (1-minute average)\n", load);
    std::printf("CPU                %.2f%% of one core (%.3f s CPU per s played)\n", 100.0 * cpu / wall,
                cpu / wall);
    video_set_mode(VIDEO_MODE_13H);
    report_voice_ends(path, speed);
    video_set_mode(VIDEO_MODE_TEXT);
    if (!own_file) std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    return 0;
}
