// SPDX-License-Identifier: MIT
// Records decoded per second natively through the same library interface
// the web page calls (web/wasm_api.h), two ways: whole passes of the file
// through the cursor and the reader as the player reads them (frames
// 2..N and the ring frame), and the same records through the decoders alone
// from the file's bytes in memory. Each runs for at least two seconds after
// a warm-up. The web page's bench.html measures the same in the browser;
// tests/web/bench.mjs runs both and prints them side by side.
// usage: page_decode_native FILE.fli
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "web/wasm_api.h"

namespace {

constexpr int32_t WARM_UP_PASSES = 20;
constexpr double MEASURE_SECONDS = 2.0;

// Prints {"records_per_second", "microseconds_per_record"} of `run_passes`.
bool measure(const char* name, int32_t (*run_passes)(int32_t), int32_t records_per_pass) {
    using Clock = std::chrono::steady_clock;
    if (run_passes(WARM_UP_PASSES) < 0) return false;
    int64_t passes = 0;
    int32_t batch = 1;
    const auto start = Clock::now();
    double seconds = 0;
    while (seconds < MEASURE_SECONDS) {
        if (run_passes(batch) < 0) return false;
        passes += batch;
        batch *= 2;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double records = static_cast<double>(passes) * records_per_pass;
    std::printf(
        "\"%s\": {\"records\": %.0f, \"seconds\": %.3f, \"records_per_second\": %.1f, "
        "\"microseconds_per_record\": %.3f}",
        name, records, seconds, records / seconds, seconds * 1e6 / records);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: page_decode_native FILE.fli\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int32_t code = web_anim_load(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (code == 0) code = web_anim_survey();
    if (code < 0) {
        std::fprintf(stderr, "%s: %s\n", argv[1], web_error_text(code));
        return 1;
    }
    std::printf("{");
    if (!measure("reader", web_anim_decode_passes, web_anim_frames())) return 1;
    std::printf(", ");
    if (!measure("decoders", web_anim_decode_records, web_anim_record_count() - 1)) return 1;
    std::printf("}\n");
    return 0;
}
