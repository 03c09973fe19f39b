// SPDX-License-Identifier: MIT
// Frames decoded per second: one frame of each chunk type from memory, and
// whole files read through the file layer; with libavcodec's FLI decoder on
// the same data side by side when it is available. Also the cost of an
// FLI_COPY frame read through the reader against reading and copying the
// same 64,000 bytes by hand. FLI or FLC files named after the benchmark
// options are decoded whole too, every record through the general reader
// (and libavcodec), with no process start-up in the figure:
//   decode_bench [--benchmark_...] [FILE...]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/decoder.h"
#include "anim/flic_reader.h"
#include "anim/reader.h"
#include "anim/screen.h"
#include "pcsvc/file_services.h"
#include "tests/fli_fixture.h"

#if TRELK_HAVE_LIBAV
#include "bench/libav_flic.h"
#endif

namespace {

constexpr int ANIMATION_FRAMES = 24;

struct ChunkFrame {
    const char* name;
    FixtureBytes record;  // header and chunk data of the frame under test
};

// The frame under test always follows a whole first frame, so that a delta
// has an image to apply to.
std::vector<ChunkFrame> chunk_frames() {
    FixtureImage a = fixture_test_image(0);
    FixtureImage b = fixture_test_image(1);
    return {
        {"FLI_COLOR", fixture_frame({fixture_chunk(FLI_COLOR, fixture_color_full(b.colors))})},
        {"FLI_LC", fixture_frame({fixture_chunk(FLI_COLOR, fixture_color_delta(a.colors, b.colors), true),
                                  fixture_chunk(FLI_LC, fixture_lc(a.pixels, b.pixels), true)})},
        {"FLI_BLACK", fixture_frame({fixture_chunk(FLI_BLACK, {})})},
        {"FLI_BRUN", fixture_frame({fixture_chunk(FLI_BRUN, fixture_brun(b.pixels), true)})},
        {"FLI_COPY", fixture_frame({fixture_chunk(FLI_COPY, fixture_copy(b.pixels))})},
    };
}

FixtureBytes first_frame() {
    FixtureImage a = fixture_test_image(0);
    return fixture_frame({fixture_chunk(FLI_COLOR, fixture_color_full(a.colors)),
                          fixture_chunk(FLI_BRUN, fixture_brun(a.pixels), true)});
}

// Fixture files on disk for the whole-file cases, made once per run.
struct BenchFiles {
    std::string dir = fixture_temp_dir();
    std::vector<std::string> chunk_paths;  // first frame + the chunk frame
    std::string delta_animation;
    std::string copy_animation;

    BenchFiles() {
        for (const ChunkFrame& frame : chunk_frames()) {
            chunk_paths.push_back(dir + "/" + frame.name + ".fli");
            fixture_write_file(chunk_paths.back(), fixture_file(1, 5, {first_frame(), frame.record}));
        }
        std::vector<FixtureImage> images;
        for (int i = 0; i < ANIMATION_FRAMES; ++i) images.push_back(fixture_test_image(i));
        delta_animation = dir + "/delta.fli";
        fixture_write_file(delta_animation, fixture_animation(images, 5));
        copy_animation = dir + "/copy.fli";
        fixture_write_file(copy_animation, fixture_animation(images, 5, FixturePixelChunk::COPY));
    }
    ~BenchFiles() { std::filesystem::remove_all(dir); }
};

BenchFiles& bench_files() {
    static BenchFiles files;
    return files;
}

void BM_DecodeChunk(benchmark::State& state) {
    ChunkFrame frame = chunk_frames()[static_cast<size_t>(state.range(0))];
    state.SetLabel(frame.name);
    Screen* screen = screen_alloc_full();
    FixtureBytes first = first_frame();
    FrameHeader header;
    std::memcpy(&header, first.data(), sizeof header);
    anim_decode_frame(screen, &header, first.data() + 16, static_cast<int32_t>(first.size() - 16), 0);
    std::memcpy(&header, frame.record.data(), sizeof header);
    const uint8_t* data = frame.record.data() + 16;
    auto data_bytes = static_cast<int32_t>(frame.record.size() - 16);
    for (auto _ : state) {
        anim_decode_frame(screen, &header, data, data_bytes, 0);
        benchmark::DoNotOptimize(screen->pixels[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    screen_free(screen);
}
BENCHMARK(BM_DecodeChunk)->DenseRange(0, 4);

// Every record of the file, opened and read from the start each time.
void read_whole_file(benchmark::State& state, const std::string& path) {
    Screen* screen = screen_alloc_full();
    int64_t frames = 0;
    for (auto _ : state) {
        FliHeader header;
        auto handle = static_cast<FileHandle>(anim_open(path.c_str(), &header));
        for (int record = 0; record <= header.frames; ++record) {
            if (anim_read_frame(handle, screen, 0) != ERR_OK) state.SkipWithError("read failed");
            ++frames;
        }
        file_close(handle);
    }
    state.SetItemsProcessed(frames);
    screen_free(screen);
}

void BM_WholeFileDelta(benchmark::State& state) {
    read_whole_file(state, bench_files().delta_animation);
}
BENCHMARK(BM_WholeFileDelta);

void BM_WholeFileCopy(benchmark::State& state) {
    read_whole_file(state, bench_files().copy_animation);
}
BENCHMARK(BM_WholeFileCopy);

// Every record of a file given on the command line, opened and read through
// the general reader from the start each time, as flitool dump reads it.
void read_given_file(benchmark::State& state, const std::string& path) {
    int64_t records = 0;
    for (auto _ : state) {
        FlicReader reader{};
        FlicPicture* picture = nullptr;
        if (flic_open(path.c_str(), &reader) != ERR_OK ||
            flic_picture_alloc(&reader.info, &picture) != ERR_OK) {
            state.SkipWithError("cannot open the file");
            break;
        }
        for (int32_t record = 0; record <= reader.info.frames; ++record) {
            if (record == reader.info.frames && reader.position >= reader.info.file_bytes) break;
            if (flic_read_frame(&reader, picture) != ERR_OK) state.SkipWithError("read failed");
            ++records;
        }
        benchmark::DoNotOptimize(picture->canvas.pixels[0]);
        flic_picture_free(picture);
        flic_close(&reader);
    }
    state.SetItemsProcessed(records);
}

// One FLI_COPY frame read again and again through the reader...
void BM_CopyFrameThroughReader(benchmark::State& state) {
    FliHeader header;
    auto handle = static_cast<FileHandle>(anim_open(bench_files().chunk_paths[4].c_str(), &header));
    Screen* screen = screen_alloc_full();
    int32_t second_record = 128 + static_cast<int32_t>(first_frame().size());
    for (auto _ : state) {
        file_seek(handle, second_record, SEEK_FROM_START);
        anim_read_frame(handle, screen, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    screen_free(screen);
    file_close(handle);
}
BENCHMARK(BM_CopyFrameThroughReader);

// ...against reading its 64,000 pixel bytes into a buffer and copying them.
void BM_ReadAndCopy64000(benchmark::State& state) {
    FliHeader header;
    auto handle = static_cast<FileHandle>(anim_open(bench_files().chunk_paths[4].c_str(), &header));
    Screen* screen = screen_alloc_full();
    std::vector<uint8_t> buffer(64000);
    int32_t pixels_at = 128 + static_cast<int32_t>(first_frame().size()) + 16 + 6;
    for (auto _ : state) {
        file_seek(handle, pixels_at, SEEK_FROM_START);
        file_read(handle, buffer.data(), 64000);
        std::memcpy(screen->pixels, buffer.data(), 64000);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    screen_free(screen);
    file_close(handle);
}
BENCHMARK(BM_ReadAndCopy64000);

#if TRELK_HAVE_LIBAV

void BM_LibavDecodeChunk(benchmark::State& state) {
    auto index = static_cast<size_t>(state.range(0));
    state.SetLabel(chunk_frames()[index].name);
    LibavFile file(bench_files().chunk_paths[index]);
    AVFrame* frame = av_frame_alloc();
    if (!file.ready() || file.packets.size() < 2 || !libav_decode(file.codec, file.packets[0], frame)) {
        state.SkipWithError("libavcodec cannot decode the file");
    }
    for (auto _ : state) {
        if (!libav_decode(file.codec, file.packets[1], frame)) state.SkipWithError("no frame");
    }
    state.SetItemsProcessed(state.iterations());
    av_frame_free(&frame);
}
BENCHMARK(BM_LibavDecodeChunk)->DenseRange(0, 4);

void BM_LibavWholeFileDelta(benchmark::State& state) {
    libav_whole_file(state, bench_files().delta_animation);
}
BENCHMARK(BM_LibavWholeFileDelta);

void BM_LibavWholeFileCopy(benchmark::State& state) {
    libav_whole_file(state, bench_files().copy_animation);
}
BENCHMARK(BM_LibavWholeFileCopy);

#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int k = 1; k < argc; ++k) {
        const std::string path = argv[k];
        const std::string name = std::filesystem::path(path).filename().string();
        benchmark::RegisterBenchmark(("BM_GivenFile/" + name).c_str(),
                                     [path](benchmark::State& state) { read_given_file(state, path); });
#if TRELK_HAVE_LIBAV
        benchmark::RegisterBenchmark(("BM_LibavGivenFile/" + name).c_str(),
                                     [path](benchmark::State& state) { libav_whole_file(state, path); });
#endif
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
