// SPDX-License-Identifier: MIT
// Throughput of the block operations over whole-screen areas, the sizes the
// decoder and the packers hand them.
#include <benchmark/benchmark.h>

#include <vector>

#include "pcsvc/block_ops.h"

namespace {

constexpr uint16_t SCREEN_BYTES = 64000;

// Two screens that agree up to the last byte, so a scan runs the whole area.
struct Screens {
    std::vector<uint8_t> a = std::vector<uint8_t>(SCREEN_BYTES, 0x33);
    std::vector<uint8_t> b = std::vector<uint8_t>(SCREEN_BYTES, 0x33);
    Screens() { b[SCREEN_BYTES - 1] = 0x44; }
};

void set_bytes(benchmark::State& state, int64_t per_iteration) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * per_iteration);
}

void BM_count_same_bytes(benchmark::State& state) {
    Screens s;
    for (auto _ : state) benchmark::DoNotOptimize(count_same_bytes(s.a.data(), s.b.data(), SCREEN_BYTES));
    set_bytes(state, SCREEN_BYTES);
}

// The plain byte loop, for comparison with the word-at-a-time scan.
void BM_byte_loop_baseline(benchmark::State& state) {
    Screens s;
    for (auto _ : state) {
        const uint8_t* a = s.a.data();
        const uint8_t* b = s.b.data();
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        uint16_t i = 0;
        while (i < SCREEN_BYTES && a[i] == b[i]) ++i;
        benchmark::DoNotOptimize(i);
    }
    set_bytes(state, SCREEN_BYTES);
}

void BM_count_same_words(benchmark::State& state) {
    Screens s;
    for (auto _ : state) benchmark::DoNotOptimize(count_same_words(s.a.data(), s.b.data(), SCREEN_BYTES / 2));
    set_bytes(state, SCREEN_BYTES);
}

void BM_count_diff_bytes(benchmark::State& state) {
    std::vector<uint8_t> a(SCREEN_BYTES, 1), b(SCREEN_BYTES, 2);
    for (auto _ : state) benchmark::DoNotOptimize(count_diff_bytes(a.data(), b.data(), SCREEN_BYTES));
    set_bytes(state, SCREEN_BYTES);
}

void BM_count_run_bytes(benchmark::State& state) {
    Screens s;
    for (auto _ : state) benchmark::DoNotOptimize(count_run_bytes(s.b.data(), SCREEN_BYTES));
    set_bytes(state, SCREEN_BYTES);
}

// Alternating agreement and difference in stretches of two: the scan never
// finds three agreeing bytes and walks the whole area stretch by stretch.
void BM_count_until_same_run(benchmark::State& state) {
    std::vector<uint8_t> a(SCREEN_BYTES), b(SCREEN_BYTES);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<uint8_t>(i);
        b[i] = (i / 2) % 2 == 0 ? a[i] : static_cast<uint8_t>(~a[i]);
    }
    for (auto _ : state) benchmark::DoNotOptimize(count_until_same_run(a.data(), b.data(), SCREEN_BYTES, 3));
    set_bytes(state, SCREEN_BYTES);
}

void BM_copy_words(benchmark::State& state) {
    Screens s;
    for (auto _ : state) {
        copy_words(s.a.data(), s.b.data(), SCREEN_BYTES / 2);
        benchmark::ClobberMemory();
    }
    set_bytes(state, SCREEN_BYTES);
}

void BM_clear_words(benchmark::State& state) {
    Screens s;
    for (auto _ : state) {
        clear_words(s.a.data(), SCREEN_BYTES / 2);
        benchmark::ClobberMemory();
    }
    set_bytes(state, SCREEN_BYTES);
}

}  // namespace

BENCHMARK(BM_count_same_bytes);
BENCHMARK(BM_byte_loop_baseline);
BENCHMARK(BM_count_same_words);
BENCHMARK(BM_count_diff_bytes);
BENCHMARK(BM_count_run_bytes);
BENCHMARK(BM_count_until_same_run);
BENCHMARK(BM_copy_words);
BENCHMARK(BM_clear_words);
BENCHMARK_MAIN();
