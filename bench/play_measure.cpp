// SPDX-License-Identifier: MIT
// Measures flitool play as a user runs it: how soon the first frame is up,
// and what a 640 x 480 FLC at 14 frames a second costs in CPU and memory.
// Runs under whatever SDL drivers the environment names (bench/measure_play.sh
// runs it on the dummy drivers and in a window on a virtual X server).
// usage: play_measure [SECONDS]   (length of the cost run, default 10)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "animwrite/flc_create.h"

extern char** environ;

namespace {

constexpr int32_t WIDTH = 640, HEIGHT = 480;
constexpr uint32_t FRAME_MS = 71;  // 14 frames a second
constexpr int STARTS = 9;

// A moving pattern of bands and a sweeping block, so that each frame
// changes in many places, as a real animation does.
void draw(int frame, std::vector<uint8_t>& pixels) {
    for (int32_t y = 0; y < HEIGHT; ++y) {
        for (int32_t x = 0; x < WIDTH; ++x) {
            uint8_t value = static_cast<uint8_t>(((x + frame * 4) / 16 + y / 24) & 0x3F);
            const int block_x = (frame * 9) % WIDTH;
            if (x >= block_x && x < block_x + 120 && y >= 180 && y < 300)
                value = static_cast<uint8_t>(200 + frame % 50);
            pixels[static_cast<size_t>(y) * WIDTH + x] = value;
        }
    }
}

bool write_flc(const std::string& path, int frames) {
    std::vector<uint8_t> pixels(static_cast<size_t>(WIDTH) * HEIGHT), map(768);
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint8_t>(i * 37 % 256);
    FlcWriter writer{};
    bool ok = flc_create(path.c_str(), WIDTH, HEIGHT, FRAME_MS, &writer) == ERR_OK;
    for (int f = 0; f < frames && ok; ++f) {
        draw(f, pixels);
        ok = flc_write_next(&writer, pixels.data(), map.data()) == ERR_OK;
    }
    ok = ok && flc_finish(&writer) == ERR_OK;
    flc_release(&writer);
    return ok;
}

struct Run {
    bool ok = false;
    double wall_s = 0, cpu_s = 0;
    long peak_kb = 0;
};

Run run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Run result;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return result;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds_of = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    result.cpu_s = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    result.peak_kb = usage.ru_maxrss;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::string flitool = std::string(TRELK_BIN_DIR) + "/tools/flitool";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "trelk-play-measure";
    std::filesystem::create_directories(dir);
    const std::string one = (dir / "one.flc").string(), many = (dir / "many.flc").string();
    const int frames = std::max(2, static_cast<int>(std::lround(seconds * 1000.0 / FRAME_MS)));
    if (!write_flc(one, 1) || !write_flc(many, frames)) {
        std::fprintf(stderr, "play_measure: cannot write the test files in %s\n", dir.c_str());
        return 1;
    }
    std::printf("video driver: %s\n", driver != nullptr ? driver : "(SDL's choice)");

    // A one-frame file shown for 1 ms: the whole run bounds the time to
    // the first frame from above (start, decode, window, frame, then exit).
    std::vector<double> starts, start_cpu;
    for (int i = 0; i < STARTS; ++i) {
        const Run r = run({flitool, "play", "--window", "--fps", "1000", "--loop", "1", one});
        if (!r.ok) {
            std::fprintf(stderr, "play_measure: flitool play failed\n");
            return 1;
        }
        starts.push_back(r.wall_s);
        start_cpu.push_back(r.cpu_s);
    }
    std::sort(starts.begin(), starts.end());
    std::sort(start_cpu.begin(), start_cpu.end());
    std::printf(
        "first frame, 640 x 480 FLC: within %.0f ms of start (median of %d whole runs, best %.0f ms; goal "
        "150 ms)\n",
        starts[STARTS / 2] * 1000, STARTS, starts.front() * 1000);

    const Run cost = run({flitool, "play", "--window", "--loop", "1", many});
    if (!cost.ok) {
        std::fprintf(stderr, "play_measure: flitool play failed\n");
        return 1;
    }
    std::printf(
        "640 x 480 FLC, %d frames at 14 a second in a window: %.2f s, CPU %.3f s = %.2f%% of one core, "
        "peak memory %.1f MB (goal 40 MB)\n",
        frames, cost.wall_s, cost.cpu_s, 100.0 * cost.cpu_s / cost.wall_s,
        static_cast<double>(cost.peak_kb) / 1024.0);
    // Start-up (loading the libraries, opening the window) and the way out
    // cost the same in every run: taken away, what is left is playing.
    const double start_cpu_s = start_cpu[STARTS / 2], start_wall_s = starts[STARTS / 2];
    std::printf("  of which start and exit %.3f s CPU; playing alone %.2f%% of one core (goal 2%%)\n",
                start_cpu_s, 100.0 * (cost.cpu_s - start_cpu_s) / (cost.wall_s - start_wall_s));
    std::filesystem::remove_all(dir);
    return 0;
}
