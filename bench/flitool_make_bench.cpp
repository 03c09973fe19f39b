// SPDX-License-Identifier: MIT
// flitool make end to end on 300 frames: the program run as a user runs it,
// on indexed PNGs (palette used as it stands), on true-colour PNGs (one
// palette quantized for all frames, with and without dithering) and on one
// animated GIF; and the same frames made into an FLC file, whose palette
// keeps 8-bit levels. Reports frames per second of wall time, decoding, palette
// making, compression and writing included, and the program's CPU time
// (user and system, all its threads) per second of wall time: a value near 1
// means no thread burns CPU while it waits.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/media/gif_io.h"
#include "tools/media/png_io.h"

extern char** environ;

namespace {

constexpr int W = 320, H = 200, FRAMES = 300;

// A moving scene: a sky gradient, a scrolling ground and a bouncing ball,
// so that each frame changes a few thousand pixels, as animations do.
void draw_scene(int frame, std::vector<uint8_t>* rgb) {
    rgb->resize(W * H * 3);
    const int ball_x = 40 + (frame * 3) % 240, ball_y = 60 + (frame * 7) % 80;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            uint8_t* p = &(*rgb)[(static_cast<size_t>(y) * W + x) * 3];
            const int dx = x - ball_x, dy = y - ball_y;
            if (dx * dx + dy * dy < 400) {
                p[0] = 240, p[1] = static_cast<uint8_t>(60 + dy * 4), p[2] = 30;
            } else if (y < 140) {
                p[0] = static_cast<uint8_t>(40 + y), p[1] = static_cast<uint8_t>(90 + y / 2), p[2] = 230;
            } else {
                const bool stripe = ((x + frame * 2) / 16 + y / 12) % 2 == 0;
                p[0] = stripe ? 30 : 60, p[1] = static_cast<uint8_t>(stripe ? 140 : 110 + (x % 7)), p[2] = 40;
            }
        }
    }
}

// Smooth waves of colour that move each frame: tens of thousands of colours
// a frame, so that making the palette is real work.
void draw_waves(int frame, std::vector<uint8_t>* rgb) {
    rgb->resize(W * H * 3);
    const double t = frame * 0.05;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            uint8_t* p = &(*rgb)[(static_cast<size_t>(y) * W + x) * 3];
            const double u = x / 40.0, v = y / 30.0;
            p[0] = static_cast<uint8_t>(127.5 + 127.5 * std::sin(u + t));
            p[1] = static_cast<uint8_t>(127.5 + 127.5 * std::sin(v * 1.3 - t * 0.7 + u * 0.4));
            p[2] = static_cast<uint8_t>(127.5 + 127.5 * std::sin((u + v) * 0.8 + t * 1.1));
        }
    }
}

// The same scene drawn with entry numbers of one fixed palette.
void draw_indexed(int frame, std::vector<uint8_t>* indices) {
    std::vector<uint8_t> rgb;
    draw_scene(frame, &rgb);
    indices->resize(W * H);
    for (size_t i = 0; i < indices->size(); ++i) {
        (*indices)[i] =
            static_cast<uint8_t>((rgb[3 * i] >> 5) << 5 | (rgb[3 * i + 1] >> 5) << 2 | rgb[3 * i + 2] >> 6);
    }
}

ColorMap fixed_palette() {
    ColorMap palette{};
    for (int e = 0; e < 256; ++e) {
        palette[3 * e] = static_cast<uint8_t>((e >> 5) * 36),
                    palette[3 * e + 1] = static_cast<uint8_t>(((e >> 2) & 7) * 36);
        palette[3 * e + 2] = static_cast<uint8_t>((e & 3) * 85);
    }
    return palette;
}

bool write_png(const std::string& path, PngKind kind, const std::vector<uint8_t>& data,
               const ColorMap* palette) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = true;
    {
        PngRowWriter png(file, W, H, kind, palette);
        const size_t row = kind == PngKind::RGB ? W * 3 : W;
        for (int y = 0; y < H && ok; ++y) ok = png.write_row(&data[row * y]);
        ok = ok && png.finish();
    }
    return std::fclose(file) == 0 && ok;
}

struct Inputs {
    std::string dir;
    std::vector<std::string> indexed_pngs, rgb_pngs, wave_pngs;
    std::string gif;
};

const Inputs& inputs() {
    static const Inputs made = [] {
        Inputs in;
        std::string pattern = (std::filesystem::temp_directory_path() / "flitool-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        in.dir = pattern;
        const ColorMap palette = fixed_palette();
        GifAnimationWriter gif(in.dir + "/scene.gif", W, H);
        std::vector<uint8_t> rgb, indices;
        for (int f = 0; f < FRAMES; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "/i%03d.png", f);
            draw_indexed(f, &indices);
            if (!write_png(in.dir + name, PngKind::INDEXED, indices, &palette)) std::abort();
            in.indexed_pngs.push_back(in.dir + name);
            std::snprintf(name, sizeof name, "/c%03d.png", f);
            draw_scene(f, &rgb);
            if (!write_png(in.dir + name, PngKind::RGB, rgb, nullptr)) std::abort();
            in.rgb_pngs.push_back(in.dir + name);
            std::snprintf(name, sizeof name, "/w%03d.png", f);
            draw_waves(f, &rgb);
            if (!write_png(in.dir + name, PngKind::RGB, rgb, nullptr)) std::abort();
            in.wave_pngs.push_back(in.dir + name);
            if (!gif.add_frame(indices.data(), palette, 4)) std::abort();
        }
        if (!gif.finish()) std::abort();
        in.gif = in.dir + "/scene.gif";
        return in;
    }();
    return made;
}

double seconds_of(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs flitool make; adds the child's wall and CPU seconds to the totals.
bool run_make(std::vector<std::string> args, double* wall_seconds, double* cpu_seconds) {
    args.insert(args.begin(), {std::string(TRELK_BIN_DIR) + "/tools/flitool", "make"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    *wall_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *cpu_seconds += seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `out_name` says which kind of file is made: out.fli or out.flc.
void make_benchmark(benchmark::State& state, const std::vector<std::string>& options,
                    const std::vector<std::string>& files, const char* out_name = "out.fli") {
    const std::string out = inputs().dir + "/" + out_name;
    double wall_seconds = 0, cpu_seconds = 0;
    for (auto _ : state) {
        std::vector<std::string> args = options;
        args.push_back(out);
        args.insert(args.end(), files.begin(), files.end());
        if (!run_make(args, &wall_seconds, &cpu_seconds)) state.SkipWithError("flitool make failed");
    }
    state.counters["cpu_per_wall"] = wall_seconds > 0 ? cpu_seconds / wall_seconds : 0;
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(FRAMES * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(out));
}

void BM_MakeIndexedPngs(benchmark::State& state) {
    make_benchmark(state, {}, inputs().indexed_pngs);
}
void BM_MakeTrueColourPngs(benchmark::State& state) {
    make_benchmark(state, {}, inputs().rgb_pngs);
}
void BM_MakeTrueColourPngsDithered(benchmark::State& state) {
    make_benchmark(state, {"--dither"}, inputs().rgb_pngs);
}
void BM_MakeManyColourPngs(benchmark::State& state) {
    make_benchmark(state, {}, inputs().wave_pngs);
}
void BM_MakeAnimatedGif(benchmark::State& state) {
    make_benchmark(state, {}, {inputs().gif});
}
void BM_MakeFlcIndexedPngs(benchmark::State& state) {
    make_benchmark(state, {}, inputs().indexed_pngs, "out.flc");
}
void BM_MakeFlcTrueColourPngs(benchmark::State& state) {
    make_benchmark(state, {}, inputs().rgb_pngs, "out.flc");
}
void BM_MakeFlcManyColourPngs(benchmark::State& state) {
    make_benchmark(state, {}, inputs().wave_pngs, "out.flc");
}

BENCHMARK(BM_MakeIndexedPngs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MakeTrueColourPngs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MakeTrueColourPngsDithered)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MakeManyColourPngs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MakeAnimatedGif)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MakeFlcIndexedPngs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MakeFlcTrueColourPngs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MakeFlcManyColourPngs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(inputs().dir);
    return 0;
}
