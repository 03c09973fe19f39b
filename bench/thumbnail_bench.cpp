// SPDX-License-Identifier: MIT
// Measures flitool thumbnail as a file manager runs it: the built program on
// the bundled demo (320 x 200 FLI) at the sizes thumbnailers ask for, each
// run timed on the wall clock from start to exit. Beside it, the same
// program's start and exit alone (flitool --version), so that the share of
// the thumbnail's own work can be read off.
// usage: thumbnail_bench [RUNS]   (runs per measurement, default 41)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double GOAL_MS = 50.0;

// Wall time of one run in milliseconds; negative when it failed.
double run_ms(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (!started || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Timing {
    double median_ms, fastest_ms;
};

bool measure(const std::vector<std::string>& arguments, int runs, Timing* timing) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = run_ms(arguments);
        if (ms < 0) return false;
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    *timing = {times[times.size() / 2], times.front()};
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
    const std::string flitool = std::string(TRELK_BIN_DIR) + "/tools/flitool";
    const char* tmp = std::getenv("TMPDIR");
    std::string folder =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/thumbnail-bench-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("thumbnail_bench: mkdtemp");
        return 1;
    }
    int status = 0;
    Timing start_only{}, thumbnail{};
    if (run_ms({flitool, "demo", folder}) < 0 || !measure({flitool, "--version"}, runs, &start_only)) {
        std::fprintf(stderr, "thumbnail_bench: %s does not run\n", flitool.c_str());
        status = 1;
    }
    std::printf("runs per line: %d; median (fastest) wall time\n", runs);
    std::printf("flitool --version (start and exit): %.1f ms (%.1f)\n", start_only.median_ms,
                start_only.fastest_ms);
    for (const char* size : {"128", "256", "512"}) {
        if (status != 0) break;
        if (!measure({flitool, "thumbnail", "-s", size, folder + "/demo.fli", folder + "/demo.png"}, runs,
                     &thumbnail)) {
            std::fprintf(stderr, "thumbnail_bench: flitool thumbnail failed\n");
            status = 1;
            break;
        }
        std::printf(
            "flitool thumbnail -s %-4s demo.fli:   %.1f ms (%.1f), %.1f ms beyond start; goal under %.0f ms: "
            "%s\n",
            size, thumbnail.median_ms, thumbnail.fastest_ms, thumbnail.median_ms - start_only.median_ms,
            GOAL_MS, thumbnail.median_ms < GOAL_MS ? "met" : "not met");
    }
    std::filesystem::remove_all(folder);
    return status;
}
