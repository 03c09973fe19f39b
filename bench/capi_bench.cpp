// SPDX-License-Identifier: MIT
// libtrelk's public API on the FLI and FLC files named after the benchmark
// options, beside libavcodec on the same files in the same run:
//   capi_bench [--benchmark_...] FILE...
// For each file: every record decoded in play order (one pass and the ring
// frame) from the path, as records a second; the same with each picture
// also taken as RGB; libavcodec demuxing and decoding the same records; and
// an FLC of the file's pictures written through the API (the pictures are
// decoded once beforehand), as frames a second, the ring frame included.
// libavcodec has no FLIC encoder, so the writing has no libavcodec side.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "trelk/trelk.h"

#if TRELK_HAVE_LIBAV
#include "bench/libav_flic.h"
#endif

namespace {

struct Opened {
    trelk_flic* flic = nullptr;
    trelk_flic_info info{};
    explicit Opened(const std::string& path) {
        if (trelk_flic_open_path(path.c_str(), &flic) == TRELK_OK) trelk_flic_get_info(flic, &info);
    }
    ~Opened() { trelk_flic_close(flic); }
};

// Every record from the path, the file opened afresh each time as libavcodec's
// side opens it; with `rgb`, each picture also as RGB.
void api_decode(benchmark::State& state, const std::string& path, bool rgb) {
    int64_t records = 0;
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        Opened file(path);
        if (file.flic == nullptr) {
            state.SkipWithError("cannot open the file");
            break;
        }
        pixels.resize(static_cast<size_t>(file.info.width) * file.info.height * 3);
        for (int32_t record = 0; record <= file.info.frame_count; ++record) {
            if (trelk_flic_next(file.flic) < 0) {
                state.SkipWithError("a record cannot be read");
                break;
            }
            if (rgb) trelk_flic_rgb(file.flic, pixels.data(), pixels.size(), 3);
            ++records;
        }
        benchmark::DoNotOptimize(trelk_flic_pixels(file.flic, nullptr));
    }
    state.SetItemsProcessed(records);
}

struct Pictures {
    int32_t width = 0;
    int32_t height = 0;
    double frame_ms = 0;
    std::vector<std::vector<uint8_t>> indices;
    std::vector<std::vector<uint8_t>> maps;
};

// The pass's pictures of an indexed file; none for a deep-colour one.
Pictures pictures_of(const std::string& path) {
    Pictures out;
    Opened file(path);
    if (file.flic == nullptr || file.info.pixel_format != TRELK_PIXELS_INDEXED) return out;
    out.width = file.info.width;
    out.height = file.info.height;
    out.frame_ms = file.info.frame_ms;
    for (int32_t frame = 0; frame < file.info.frame_count && trelk_flic_next(file.flic) >= 0; ++frame) {
        size_t bytes = 0;
        const uint8_t* pixels = trelk_flic_pixels(file.flic, &bytes);
        out.indices.emplace_back(pixels, pixels + bytes);
        const uint8_t* map = trelk_flic_color_map(file.flic);
        out.maps.emplace_back(map, map + 768);
    }
    return out;
}

void api_write(benchmark::State& state, const std::string& path, const std::string& output) {
    const Pictures pictures = pictures_of(path);
    if (pictures.indices.empty()) {
        state.SkipWithError("no indexed pictures to write");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        trelk_flic_writer* writer = nullptr;
        if (trelk_flic_create(output.c_str(), TRELK_FLIC_FLC, pictures.width, pictures.height,
                              pictures.frame_ms, &writer) != TRELK_OK) {
            state.SkipWithError("cannot make the output");
            break;
        }
        for (size_t i = 0; i < pictures.indices.size(); ++i) {
            trelk_flic_add_frame(writer, pictures.indices[i].data(), static_cast<size_t>(pictures.width),
                                 pictures.maps[i].data());
        }
        if (trelk_flic_finish(writer) != TRELK_OK) state.SkipWithError("the output cannot be written");
        frames += static_cast<int64_t>(pictures.indices.size()) + 1;
    }
    state.SetItemsProcessed(frames);
    std::remove(output.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: capi_bench [--benchmark_...] FILE...\n");
        return 2;
    }
    const std::string output =
        (std::filesystem::temp_directory_path() / ("capi_bench_" + std::to_string(getpid()) + ".flc"))
            .string();
    for (int k = 1; k < argc; ++k) {
        const std::string path = argv[k];
        const std::string name = std::filesystem::path(path).filename().string();
        benchmark::RegisterBenchmark(("BM_ApiDecode/" + name).c_str(),
                                     [path](benchmark::State& state) { api_decode(state, path, false); });
        benchmark::RegisterBenchmark(("BM_ApiDecodeRgb/" + name).c_str(),
                                     [path](benchmark::State& state) { api_decode(state, path, true); });
#if TRELK_HAVE_LIBAV
        benchmark::RegisterBenchmark(("BM_LibavDecode/" + name).c_str(),
                                     [path](benchmark::State& state) { libav_whole_file(state, path); });
#endif
        benchmark::RegisterBenchmark(
            ("BM_ApiWrite/" + name).c_str(),
            [path, output](benchmark::State& state) { api_write(state, path, output); });
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
