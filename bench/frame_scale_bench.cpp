// SPDX-License-Identifier: MIT
// What a new picture costs to put into a window's memory: the whole picture
// scaled, against only what changed since the last one, on the built-in
// animation that play_timing plays (about a third of its pixels change from
// frame to frame, a few colours among them), at the window sizes trelk
// opens. Between frames the caches are flushed, as 70 ms of other work
// would leave them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/display/frame_scale.h"
#include "platform/vga/vga.h"
#include "tests/fli_fixture.h"

namespace {

constexpr int FRAMES = 24;
constexpr size_t CACHE_FLUSH_BYTES = 64u << 20;

// The frames as the display holds them: colour indices and their colours.
struct Animation {
    std::vector<FixtureImage> images;
    std::vector<std::vector<uint32_t>> colours;
    Animation() {
        for (int i = 0; i < FRAMES; ++i) {
            images.push_back(fixture_test_image(i));
            colours.emplace_back(VGA_DAC_ENTRIES);
            vga_colours_xrgb(images.back().colors.data(), colours.back().data());
        }
    }
    FrameSource frame(int i) const { return frame_vga_source(images[i].pixels.data(), colours[i].data()); }
};

struct Window {
    int32_t width, height;
    std::vector<uint32_t> pixels;
    FrameRect rect;
    Window(int32_t w, int32_t h)
        : width(w), height(h), pixels(static_cast<size_t>(w) * h), rect(frame_rect(w, h)) {}
};

void flush_caches(std::vector<uint8_t>& junk, int round) {
    std::memset(junk.data(), round, junk.size());
    benchmark::ClobberMemory();
}

void BM_scale_whole(benchmark::State& state) {
    static const Animation animation;
    Window window(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    std::vector<uint8_t> junk(CACHE_FLUSH_BYTES);
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        flush_caches(junk, frame);
        state.ResumeTiming();
        frame = (frame + 1) % FRAMES;
        frame_scale(animation.frame(frame), window.pixels.data(), window.width, window.rect);
    }
}

void BM_scale_changes(benchmark::State& state) {
    static const Animation animation;
    Window window(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    frame_scale(animation.frame(0), window.pixels.data(), window.width, window.rect);
    std::vector<uint8_t> junk(CACHE_FLUSH_BYTES);
    int frame = 0;
    int64_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        flush_caches(junk, frame);
        state.ResumeTiming();
        const int before = frame;
        frame = (frame + 1) % FRAMES;
        const FrameChanges changes = frame_scale_changes(animation.frame(before), animation.frame(frame),
                                                         window.pixels.data(), window.width, window.rect);
        for (int32_t i = 0; i < changes.count; ++i)
            written += int64_t{changes.areas[i].width} * changes.areas[i].height;
    }
    // The share of the picture handed to the window system.
    state.counters["told"] = static_cast<double>(written) / static_cast<double>(state.iterations()) /
                             (static_cast<double>(window.rect.width) * window.rect.height);
}

// Full screen on 1280 x 1024 (a 1280 x 960 picture), and the 960 x 720 window.
BENCHMARK(BM_scale_whole)->Args({1280, 1024})->Args({960, 720})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_scale_changes)->Args({1280, 1024})->Args({960, 720})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
