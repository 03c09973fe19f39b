// SPDX-License-Identifier: MIT
// What a voice of nested repeats (under 300 bytes that play for longer than
// anything could) costs each program that takes a voice: flitool play and
// trelk play it for a while and are then stopped, and their peak memory and
// CPU time are taken; flitool voc and flitool export must refuse it at once,
// and an export bounded by --max-seconds costs what that length costs.
// Runs on SDL's dummy drivers.
// usage: bounded_sound_bench [PLAY_SECONDS [RUNS]]   (default 10 3)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/fli_fixture.h"
#include "tests/temp_dir.h"
#include "tests/voc_fixture.h"

// Times complete runs of flitool and trelk as child processes and prints one line of figures per
// command. main writes a short animation and a voice file, then passes each command of its table
// to run() as often as asked. run() starts the program, polls it, stops it at its limit and
// returns a Run; report() turns the collected Runs into medians and ranges. The commands go one
// after another, so they do not compete for the machine. Children get their environment through
// environ, so the SDL variables must be set before the first run.
extern char** environ;

namespace {

// A program that cannot be started leaves these defaults: exit -1 and zero for each figure.
struct Run {
    int exit_status = -1;  // -1 when stopped by the bench
    double wall_s = 0, cpu_s = 0;
    double peak_mb = 0;
};

// Runs the program for at most `stop_after_s`, then ends it with SIGTERM.
Run run(std::vector<std::string> args, double stop_after_s) {
    // The pointers reach into args, taken by value so that its strings are writable and outlive
    // the spawn call; the list has to end in a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Run result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // posix_spawn does no PATH search, so the first argument must be the path of the program.
    const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned) return result;
    int status = 0;
    rusage usage{};
    for (;;) {
        // WNOHANG lets the loop go on while the child runs. Waiting for this one pid gives its own
        // usage, where RUSAGE_CHILDREN would keep the largest peak of the earlier runs.
        if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > stop_after_s) {
            kill(pid, SIGTERM);
            // Blocks until the child has gone, so the time it takes to shut down counts in wall_s.
            wait4(pid, &status, 0, &usage);
            break;
        }
        // An exit is noticed up to about 5 ms late, which limits the precision of wall_s.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds_of = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    result.cpu_s = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    // Linux gives ru_maxrss in kilobytes, so 51200 becomes 50 MB.
    result.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    // A child killed by the signal keeps -1; one that exits by itself, even after the signal,
    // reports its own code.
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    return result;
}

void report(const char* what, std::vector<Run> runs, const char* goal) {
    const auto median_and_range = [&runs](auto field) {
        std::vector<double> values;
        for (const Run& r : runs) values.push_back(field(r));
        // Once sorted, the ends are the range and size / 2 is the median: index 1 of three runs,
        // the upper of the middle two for an even count. There must be at least one run.
        std::sort(values.begin(), values.end());
        char text[96];
        std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", values[values.size() / 2], values.front(),
                      values.back());
        return std::string(text);
    };
    std::printf("%s: exit %d, wall %s s, CPU user+sys %s s, peak memory %s MB; %s\n", what,
                runs.front().exit_status, median_and_range([](const Run& r) { return r.wall_s; }).c_str(),
                median_and_range([](const Run& r) { return r.cpu_s; }).c_str(),
                median_and_range([](const Run& r) { return r.peak_mb; }).c_str(), goal);
}

}  // namespace

int main(int argc, char** argv) {
    const double play_s = argc > 1 ? std::atof(argv[1]) : 10.0;
    // Zero, a negative number or plain text gives one run, since report() reads the first element.
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string dir = fixture_temp_dir();
    const std::string fli = dir + "/t.fli", voc = dir + "/nested.voc";
    std::vector<FixtureImage> images;
    for (int i = 0; i < 4; ++i) images.push_back(fixture_test_image(i));
    if (!fixture_write_file(fli, fixture_animation(images, 5)) ||
        !fixture_write_file(voc, voc_nested_repeats())) {
        std::fprintf(stderr, "bounded_sound_bench: cannot write the test files in %s\n", dir.c_str());
        return 1;
    }
    const std::string flitool = std::string(TRELK_BIN_DIR) + "/tools/flitool";
    const std::string trelk = std::string(TRELK_BIN_DIR) + "/player/trelk";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        double stop_after_s;
        const char* goal;
    };
    // The limits of 60 and 600 seconds only cap commands expected to end by themselves; one that
    // reaches its limit is sent SIGTERM.
    const Case cases[] = {
        {"flitool play t.fli nested.voc, stopped",
         {flitool, "play", "--window", fli, voc},
         play_s,
         "goal: memory flat, near trelk's"},
        {"trelk t.fli nested.voc, stopped", {trelk, fli, voc}, play_s, "the reference"},
        {"flitool voc nested.voc out.flac",
         {flitool, "voc", voc, dir + "/out.flac"},
         60,
         "goal: refused (exit 1) at once"},
        {"flitool export t.fli --voice nested.voc o.mkv",
         {flitool, "export", fli, "--voice", voc, dir + "/o.mkv"},
         60,
         "goal: refused (exit 1) at once"},
        {"flitool export t.fli --voice nested.voc --max-seconds 60 o.mkv",
         {flitool, "export", fli, "--voice", voc, "--max-seconds", "60", dir + "/o.mkv"},
         600,
         "goal: exit 0, the cost of a minute"},
    };
    for (const Case& c : cases) {
        std::vector<Run> runs;
        for (int i = 0; i < count; ++i) runs.push_back(run(c.args, c.stop_after_s));
        report(c.what, runs, c.goal);
    }
    return 0;
}
