// SPDX-License-Identifier: MIT
// flitool export to MP4 beside ffmpeg's naive conversion, both run as users
// run them: the bundled demo with its voice at 1600 x 1200, ours with its
// defaults and with ffmpeg's (x264 medium, CRF 23); then the demo's pictures
// over a ten-minute voice (the demo's tune played 61 times through a repeat
// block), pinned to one core. Reports CPU time, wall time, peak memory and
// the output's length for each, and the goals: no more CPU than ffmpeg for
// the demo, 20 times real time on one core and at most 150 MB for ten minutes.
//
//   build/bench/video_export_bench [BUILD_DIR]
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Cost {
    double cpu_seconds = 0;
    double wall_seconds = 0;
    double peak_mb = 0;
    int status = -1;
};

// Runs the program with its output sent to a log; `one_core` pins it (and
// its threads) to the first core it may use.
Cost run(const std::vector<std::string>& arguments, const std::string& log, bool one_core) {
    Cost cost;
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    std::fflush(stdout);  // or the child would print it again
    const pid_t child = fork();
    if (child == 0) {
        if (one_core) {
            cpu_set_t allowed;
            sched_getaffinity(0, sizeof allowed, &allowed);
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (!CPU_ISSET(cpu, &allowed)) continue;
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                sched_setaffinity(0, sizeof one, &one);
                break;
            }
        }
        if (std::freopen(log.c_str(), "w", stdout) == nullptr ||
            std::freopen(log.c_str(), "a", stderr) == nullptr) {
            _exit(126);
        }
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    clock_gettime(CLOCK_MONOTONIC, &end);
    cost.wall_seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                        static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
    cost.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    cost.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    cost.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return cost;
}

double probe_duration(const std::string& path) {
    const std::string command = "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    double seconds = 0;
    if (pipe != nullptr) {
        if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = 0;
        pclose(pipe);
    }
    return seconds;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The tune's blocks inside a repeat block: `plays` times as long.
bool write_repeated_voice(const std::string& tune, const std::string& out, uint16_t plays) {
    std::vector<uint8_t> voc = read_bytes(tune);
    if (voc.size() < 27) return false;
    const size_t first = voc[20] | voc[21] << 8;
    if (voc.back() == 0) voc.pop_back();  // its end block
    std::vector<uint8_t> repeated(voc.begin(), voc.begin() + static_cast<std::ptrdiff_t>(first));
    const uint16_t count = static_cast<uint16_t>(plays - 1);
    for (uint8_t b : {uint8_t{6}, uint8_t{2}, uint8_t{0}, uint8_t{0}, static_cast<uint8_t>(count),
                      static_cast<uint8_t>(count >> 8)}) {
        repeated.push_back(b);
    }
    repeated.insert(repeated.end(), voc.begin() + static_cast<std::ptrdiff_t>(first), voc.end());
    for (int b : {7, 0, 0, 0, 0}) repeated.push_back(static_cast<uint8_t>(b));
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(repeated.data()), static_cast<std::streamsize>(repeated.size()));
    return file.good();
}

void print(const char* name, const Cost& cost, double seconds) {
    std::printf("%-44s %8.2f %8.2f %8.0f %9.2f %8.1fx\n", name, cost.cpu_seconds, cost.wall_seconds,
                cost.peak_mb, seconds, cost.cpu_seconds > 0 ? seconds / cost.cpu_seconds : 0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string build = argc > 1 ? argv[1] : TRELK_BIN_DIR;
    const std::string flitool = build + "/tools/flitool";
    std::string dir = (std::filesystem::temp_directory_path() / "trelk-video-bench-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) return 1;
    const std::string log = dir + "/log.txt";
    int failures = 0;
    if (run({flitool, "demo", dir}, log, false).status != 0) {
        std::fprintf(stderr, "flitool demo failed\n");
        return 1;
    }
    const std::string fli = dir + "/demo.fli", voc = dir + "/demo.voc", long_voc = dir + "/long.voc";
    if (!write_repeated_voice(voc, long_voc, 61)) return 1;

    std::printf("%-44s %8s %8s %8s %9s %9s\n", "run", "CPU s", "wall s", "peak MB", "length s", "length/CPU");
    const Cost ours = run({flitool, "export", fli, "--voice", voc, dir + "/ours.mp4"}, log, false);
    print("flitool export (defaults)", ours, probe_duration(dir + "/ours.mp4"));
    const Cost ours_same = run({flitool, "export", fli, "--voice", voc, "--preset", "medium", "--crf", "23",
                                dir + "/ours_medium.mp4"},
                               log, false);
    print("flitool export --preset medium --crf 23", ours_same, probe_duration(dir + "/ours_medium.mp4"));
    const Cost naive =
        run({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", fli, "-i", voc, "-vf",
             "scale=1600:1200:flags=neighbor", "-c:v", "libx264", "-c:a", "aac", dir + "/naive.mp4"},
            log, false);
    print("ffmpeg -vf scale=1600:1200:flags=neighbor", naive, probe_duration(dir + "/naive.mp4"));
    const Cost ten = run({flitool, "export", fli, "--voice", long_voc, dir + "/long.mp4"}, log, true);
    const double ten_seconds = probe_duration(dir + "/long.mp4");
    print("flitool export, 10-minute voice, one core", ten, ten_seconds);

    for (const Cost* cost : {&ours, &ours_same, &naive, &ten}) failures += cost->status != 0;
    const bool cheaper = ours.cpu_seconds <= naive.cpu_seconds && ours_same.cpu_seconds <= naive.cpu_seconds;
    const bool fast =
        ten.cpu_seconds > 0 && ten_seconds / ten.cpu_seconds >= 20 && ten_seconds / ten.wall_seconds >= 20;
    const bool small = ten.peak_mb <= 150 && ours.peak_mb <= 150;
    std::printf("demo CPU at most ffmpeg's: %s\n", cheaper ? "yes" : "NO");
    std::printf("10-minute voice at 20 x real time on one core: %s (%.1f x CPU, %.1f x wall)\n",
                fast ? "yes" : "NO", ten_seconds / ten.cpu_seconds, ten_seconds / ten.wall_seconds);
    std::printf("peak memory at most 150 MB: %s\n", small ? "yes" : "NO");
    std::filesystem::remove_all(dir);
    return failures == 0 && cheaper && fast && small ? 0 : 1;
}
