// Records decoded per second natively through the same library interface
// the web page calls (web/wasm_api.h): whole passes of an FLI file (frames
// 2..N and the ring frame) after a warm-up, for at least two seconds. Run
// beside the web page's bench.html on the same file to compare the two:
// tests/web/bench.mjs runs both.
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: page_decode_native FILE.fli\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int32_t code = web_anim_load(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (code < 0) {
        std::fprintf(stderr, "%s: %s\n", argv[1], web_error_text(code));
        return 1;
    }
    web_anim_decode_passes(WARM_UP_PASSES);
    using Clock = std::chrono::steady_clock;
    int64_t passes = 0;
    int32_t batch = 1;
    const auto start = Clock::now();
    double seconds = 0;
    while (seconds < MEASURE_SECONDS) {
        if (web_anim_decode_passes(batch) < 0) return 1;
        passes += batch;
        batch *= 2;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double records = static_cast<double>(passes) * web_anim_frames();
    std::printf(
        "{\"file\": \"%s\", \"records\": %.0f, \"seconds\": %.3f, \"records_per_second\": %.1f, "
        "\"microseconds_per_record\": %.3f}\n",
        argv[1], records, seconds, records / seconds, seconds * 1e6 / records);
    return 0;
}
