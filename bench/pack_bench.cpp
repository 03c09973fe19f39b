// SPDX-License-Identifier: MIT
// Frames packed per second for the three kinds of frame the writer makes,
// and FLI_BRUN payload sizes of the minimal packer against a greedy one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "anim/fli_format.h"
#include "animwrite/pack.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int W = FLI_WIDTH, H = FLI_HEIGHT;

// Test pictures that look like what animations hold.
Bytes gradient_image() {
    Bytes image(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) image[y * W + x] = static_cast<uint8_t>((x + y) * 255 / (W + H));
    return image;
}

// A gradient of 16 levels, 4x4 ordered-dithered between neighbouring levels.
Bytes dithered_image() {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    Bytes image(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int level = x * 16 * 16 / W;  // 16 levels in sixteenths
            const int base = level / 16;
            image[y * W + x] = static_cast<uint8_t>(base + (level % 16 > bayer[y % 4][x % 4] ? 1 : 0));
        }
    return image;
}

// Flat background with filled rectangles and circles.
Bytes shapes_image() {
    Bytes image(W * H, 1);
    std::mt19937 random(2);
    for (int k = 0; k < 24; ++k) {
        const int cx = static_cast<int>(random() % W), cy = static_cast<int>(random() % H);
        const int r = 5 + static_cast<int>(random() % 40);
        const auto colour = static_cast<uint8_t>(2 + random() % 200);
        const bool circle = k % 2 == 0;
        for (int y = std::max(0, cy - r); y < std::min(H, cy + r); ++y)
            for (int x = std::max(0, cx - r); x < std::min(W, cx + r); ++x)
                if (!circle || (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r) image[y * W + x] = colour;
    }
    return image;
}

// Smooth shading with fine grain, like a scanned photograph cut to 256 colours.
Bytes photo_like_image() {
    Bytes image(W * H);
    std::mt19937 random(4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double shade =
                100 + 60 * std::sin(x / 37.0) * std::cos(y / 23.0) + 40 * std::sin((x + 2 * y) / 71.0);
            const int grain = static_cast<int>(random() % 5) - 2;
            image[y * W + x] =
                static_cast<uint8_t>(std::clamp(static_cast<int>(shade / 4) + (grain > 1    ? 1
                                                                               : grain < -1 ? -1
                                                                                            : 0),
                                                0, 255));
        }
    return image;
}

// Runs of 1 to 4 pixels of a few colours, as in small dithered sprites:
// here the choice between runs and literals matters most.
Bytes short_runs_image() {
    Bytes image;
    std::mt19937 random(6);
    while (image.size() < static_cast<size_t>(W * H)) {
        const auto colour = static_cast<uint8_t>(random() % 8);
        image.insert(image.end(), 1 + random() % 4, colour);
    }
    image.resize(W * H);
    return image;
}

Bytes noise_image(uint32_t seed) {
    Bytes image(W * H);
    std::mt19937 random(seed);
    for (uint8_t& p : image) p = static_cast<uint8_t>(random());
    return image;
}

Bytes grey_map() {
    Bytes map(768);
    for (int i = 0; i < 768; ++i) map[i] = static_cast<uint8_t>(i / 3 / 4);
    return map;
}

// Sprite animation: a 24 x 24 block moves 3 pixels a frame over the shapes
// picture, and one colour cycles.
void BM_pack_frame_small_delta(benchmark::State& state) {
    const Bytes background = shapes_image();
    std::vector<Bytes> frames;
    for (int k = 0; k < 32; ++k) {
        Bytes frame = background;
        for (int y = 80; y < 104; ++y)
            for (int x = 10 + 3 * k; x < 34 + 3 * k; ++x)
                frame[y * W + x] = static_cast<uint8_t>(250 + (x + y) % 3);
        frames.push_back(frame);
    }
    Bytes map_a = grey_map(), map_b = map_a;
    map_b[3 * 200] = 63;
    Bytes buffer(FRAME_BUF_SIZE);
    size_t k = 0;
    for (auto _ : state) {
        const size_t next = (k + 1) % frames.size();
        benchmark::DoNotOptimize(pack_frame(buffer.data(), frames[k].data(),
                                            k % 2 ? map_a.data() : map_b.data(), frames[next].data(),
                                            k % 2 ? map_b.data() : map_a.data(), FLI_LC));
        k = next;
    }
    state.counters["frame_bytes"] = static_cast<double>(
        pack_frame(buffer.data(), frames[0].data(), map_a.data(), frames[1].data(), map_b.data(), FLI_LC));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_pack_frame_small_delta);

// Every pixel changes: the line-delta packer runs until it gives up, then
// the frame stores FLI_COPY.
void BM_pack_frame_full_change(benchmark::State& state) {
    const Bytes a = noise_image(1), b = noise_image(2);
    const Bytes map = grey_map();
    Bytes buffer(FRAME_BUF_SIZE);
    bool flip = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pack_frame(buffer.data(), flip ? a.data() : b.data(), map.data(),
                                            flip ? b.data() : a.data(), map.data(), FLI_LC));
        flip = !flip;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_pack_frame_full_change);

const struct {
    const char* name;
    Bytes (*make)();
} IMAGES[] = {
    {"gradient", gradient_image},     {"dithered", dithered_image},     {"shapes", shapes_image},
    {"photo_like", photo_like_image}, {"short_runs", short_runs_image},
};

// A plain run/literal encoder: a run wherever 3 or more equal pixels start,
// literals elsewhere, each packet as long as the limits allow.
int32_t greedy_brun_bytes(const Bytes& image) {
    int32_t bytes = 0;
    for (int y = 0; y < H; ++y) {
        const uint8_t* line = image.data() + y * W;
        bytes += 1;
        int x = 0;
        auto run_at = [&](int at) {
            int n = 1;
            while (at + n < W && n < 127 && line[at + n] == line[at]) ++n;
            return n;
        };
        while (x < W) {
            const int run = run_at(x);
            if (run >= 3) {
                bytes += 2;
                x += run;
                continue;
            }
            int literal = 0;
            while (x + literal < W && literal < 128 && run_at(x + literal) < 3) ++literal;
            bytes += 1 + literal;
            x += literal;
        }
    }
    return bytes;
}

// First frames: the whole colour map and a minimal FLI_BRUN image.
void BM_pack_frame_first(benchmark::State& state) {
    const Bytes image = IMAGES[state.range(0)].make();
    const Bytes map = grey_map();
    Bytes buffer(FRAME_BUF_SIZE);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            pack_frame(buffer.data(), nullptr, nullptr, image.data(), map.data(), FLI_BRUN));
    const uint8_t* end = pack_brun(image.data(), image.data(), buffer.data(), W, H);
    const double minimal = end == nullptr ? 0 : static_cast<double>(end - buffer.data());
    const double greedy = greedy_brun_bytes(image);
    state.SetLabel(IMAGES[state.range(0)].name);
    state.counters["brun_bytes"] = minimal;
    state.counters["greedy_bytes"] = greedy;
    state.counters["saved_pct"] = 100.0 * (greedy - minimal) / greedy;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_pack_frame_first)->DenseRange(0, 4);

}  // namespace

BENCHMARK_MAIN();
