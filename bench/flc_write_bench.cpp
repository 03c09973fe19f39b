// SPDX-License-Identifier: MIT
// FLC writing on 300 frames of 640 x 480 made by ffmpeg and quantized once
// to one 256-colour palette: bytes written and frames packed a second,
// beside the figures of a reference encoder measured on the same inputs.
// Speeds are taken three ways. On one thread into memory (header, every
// frame and the ring frame): straight from the 300 stored pictures (92 MB,
// so every picture comes from main memory), and with each picture first
// copied into one of two buffers, as frames arrive from a decoder, where the
// copy is not timed. Then end to end as flitool make writes: each picture
// copied into its pool of threads as it arrives, packed there, and the
// records written in order to the file through the file layer, all of it
// timed. The file must hold the bytes packed on one thread, and ffmpeg must
// decode it frame by frame to the input. Needs ffmpeg on the PATH.
//
//   build/bench/flc_write_bench [--no-verify] [--threads N]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/fli_format.h"
#include "animwrite/flc_create.h"
#include "tools/make/frame_pack_pool.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t WIDTH = 640;
constexpr int32_t HEIGHT = 480;
constexpr int32_t FRAMES = 300;
constexpr int32_t PICTURE_BYTES = WIDTH * HEIGHT;
// ffmpeg's raw pal8 frames carry their palette as 256 native-endian ARGB words.
constexpr int32_t RAW_PALETTE_BYTES = 1024;
constexpr uint32_t SPEED_MS = 40;
// The reference encoder's in-memory speed on the first input.
constexpr double ANCHOR_FRAMES_PER_SECOND = 1392;
constexpr double BYTES_GOAL = 0.85;
constexpr double SPEED_GOAL = 4200;

struct Input {
    const char* name;
    const char* source;  // lavfi source
    const char* dither;
    long long anchor_bytes;
};

const Input INPUTS[] = {
    {"testsrc2, dither=none", "testsrc2=size=640x480:rate=25", "none", 6581247},
    {"testsrc2, dither=bayer", "testsrc2=size=640x480:rate=25", "bayer", 8868305},
    {"mandelbrot, dither=none", "mandelbrot=size=640x480:rate=25", "none", 49683938},
};

struct Frames {
    std::vector<uint8_t> pixels;  // FRAMES pictures
    std::vector<uint8_t> maps;    // FRAMES maps of 8-bit levels
};

bool make_input(const Input& input, const std::string& raw_path) {
    const std::string command =
        std::string("ffmpeg -v error -y -f lavfi -t 12 -i ") + input.source +
        " -filter_complex \"[0:v]split[a][b];[a]palettegen=max_colors=256:reserve_transparent=0:"
        "stats_mode=full[p];[b][p]paletteuse=dither=" +
        input.dither + "\" -frames:v 300 -f rawvideo -pix_fmt pal8 " + raw_path;
    return std::system(command.c_str()) == 0;
}

bool load_frames(const std::string& raw_path, Frames* frames) {
    std::FILE* file = std::fopen(raw_path.c_str(), "rb");
    if (file == nullptr) return false;
    frames->pixels.resize(static_cast<size_t>(FRAMES) * PICTURE_BYTES);
    frames->maps.resize(static_cast<size_t>(FRAMES) * FLI_COLOR_MAP_BYTES);
    std::vector<uint8_t> palette(RAW_PALETTE_BYTES);
    bool ok = true;
    for (int32_t k = 0; k < FRAMES && ok; ++k) {
        ok = std::fread(&frames->pixels[static_cast<size_t>(k) * PICTURE_BYTES], 1, PICTURE_BYTES, file) ==
                 static_cast<size_t>(PICTURE_BYTES) &&
             std::fread(palette.data(), 1, palette.size(), file) == palette.size();
        uint8_t* map = &frames->maps[static_cast<size_t>(k) * FLI_COLOR_MAP_BYTES];
        for (int i = 0; i < 256 && ok; ++i) {
            map[3 * i] = palette[4 * i + 2];
            map[3 * i + 1] = palette[4 * i + 1];
            map[3 * i + 2] = palette[4 * i];
        }
    }
    std::fclose(file);
    return ok;
}

const uint8_t* picture(const Frames& f, int32_t k) {
    return &f.pixels[static_cast<size_t>(k) * PICTURE_BYTES];
}
const uint8_t* map_of(const Frames& f, int32_t k) {
    return &f.maps[static_cast<size_t>(k) * FLI_COLOR_MAP_BYTES];
}

// Every frame and the ring frame into one memory buffer, as a file would
// hold them; gives the total length.
long long pack_all(const Frames& f, std::vector<uint8_t>& memory) {
    const auto frame_max = static_cast<size_t>(flc_frame_buffer_bytes(WIDTH, HEIGHT));
    size_t at = FLI_HEADER_BYTES;
    for (int32_t k = 0; k <= FRAMES; ++k) {
        if (memory.size() < at + frame_max) memory.resize(at + frame_max);
        const bool first = k == 0;
        const int32_t now = k % FRAMES;
        at += flc_pack_frame(&memory[at], first ? nullptr : picture(f, k - 1),
                             first ? nullptr : map_of(f, k - 1), picture(f, now), map_of(f, now), WIDTH,
                             HEIGHT);
    }
    return static_cast<long long>(at);
}

// The same packing with each picture handed over as a decoder or quantizer
// leaves it: copied into the newer of two picture buffers just before it is
// packed, so that both pictures the packer reads are in cache. Only the
// packing is timed; gives its seconds and the total length.
double pack_handed_over(const Frames& f, std::vector<uint8_t>& memory, long long* bytes) {
    const auto frame_max = static_cast<size_t>(flc_frame_buffer_bytes(WIDTH, HEIGHT));
    std::vector<uint8_t> pictures(2 * static_cast<size_t>(PICTURE_BYTES));
    std::vector<uint8_t> maps(2 * static_cast<size_t>(FLI_COLOR_MAP_BYTES));
    size_t at = FLI_HEADER_BYTES;
    double seconds = 0;
    for (int32_t k = 0; k <= FRAMES; ++k) {
        if (memory.size() < at + frame_max) memory.resize(at + frame_max);
        const size_t newer = static_cast<size_t>(k % 2);
        const size_t older = 1 - newer;
        uint8_t* pixels = &pictures[newer * PICTURE_BYTES];
        uint8_t* map = &maps[newer * FLI_COLOR_MAP_BYTES];
        std::memcpy(pixels, picture(f, k % FRAMES), PICTURE_BYTES);
        std::memcpy(map, map_of(f, k % FRAMES), FLI_COLOR_MAP_BYTES);
        const bool first = k == 0;
        const auto start = std::chrono::steady_clock::now();
        at +=
            flc_pack_frame(&memory[at], first ? nullptr : &pictures[older * PICTURE_BYTES],
                           first ? nullptr : &maps[older * FLI_COLOR_MAP_BYTES], pixels, map, WIDTH, HEIGHT);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    *bytes = static_cast<long long>(at);
    return seconds;
}

// The whole file written as flitool make writes it: each picture copied
// into the pool as it arrives, packed on `threads` threads and written in
// order through the file layer. Gives the seconds taken, or a negative
// number when writing failed.
double write_file_on_threads(const Frames& f, const std::string& flc, int32_t threads) {
    const auto start = std::chrono::steady_clock::now();
    FlcWriter writer;
    if (flc_create(flc.c_str(), WIDTH, HEIGHT, SPEED_MS, &writer) != ERR_OK) return -1;
    int32_t records = 0;
    bool ok = true;
    {
        FramePackPool pool(
            threads, PICTURE_BYTES, static_cast<size_t>(flc_frame_buffer_bytes(WIDTH, HEIGHT)),
            [](uint8_t* record, const uint8_t* previous_pixels, const uint8_t* previous_map,
               const uint8_t* pixels, const uint8_t* map) {
                return flc_pack_frame(record, previous_pixels, previous_map, pixels, map, WIDTH, HEIGHT);
            },
            [&](const uint8_t* record, uint32_t length) {
                const bool ring = records++ == FRAMES;
                return (ring ? flc_finish_with_ring(&writer, record, length)
                             : flc_write_record(&writer, record, length)) == ERR_OK;
            });
        // The frames and then the first picture again, for the ring frame.
        for (int32_t k = 0; k <= FRAMES && ok; ++k) {
            std::memcpy(pool.next_pixels(), picture(f, k % FRAMES), PICTURE_BYTES);
            std::memcpy(pool.next_map(), map_of(f, k % FRAMES), FLI_COLOR_MAP_BYTES);
            ok = pool.submit();
        }
        ok = ok && pool.finish();
    }
    flc_release(&writer);
    if (!ok) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The file must hold the bytes packed into memory on one thread; ffmpeg
// must decode every frame and the ring frame to the input's colours exactly.
bool verify_with_ffmpeg(const Frames& f, const std::string& flc, const std::string& dir,
                        const std::vector<uint8_t>& memory, long long packed_bytes) {
    std::vector<uint8_t> written(static_cast<size_t>(packed_bytes));
    std::FILE* made = std::fopen(flc.c_str(), "rb");
    const bool read = made != nullptr &&
                      std::fread(written.data(), 1, written.size(), made) == written.size() &&
                      std::fgetc(made) == EOF;
    if (made != nullptr) std::fclose(made);
    if (!read || std::memcmp(&written[FLI_HEADER_BYTES], &memory[FLI_HEADER_BYTES],
                             static_cast<size_t>(packed_bytes) - FLI_HEADER_BYTES) != 0) {
        std::printf("  file written on the threads: differs from the bytes packed on one thread\n");
        return false;
    }
    const std::string rgb = dir + "/decoded.rgb";
    const std::string command =
        "ffmpeg -v error -y -i " + flc + " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 " + rgb;
    if (std::system(command.c_str()) != 0) return false;
    std::FILE* file = std::fopen(rgb.c_str(), "rb");
    if (file == nullptr) return false;
    std::vector<uint8_t> got(static_cast<size_t>(3 * PICTURE_BYTES));
    int32_t decoded = 0;
    int32_t wrong = 0;
    while (std::fread(got.data(), 1, got.size(), file) == got.size()) {
        const int32_t k = decoded % FRAMES;
        const uint8_t* pixels = picture(f, k);
        const uint8_t* map = map_of(f, k);
        for (int32_t i = 0; i < PICTURE_BYTES; ++i) {
            if (std::memcmp(&got[3 * static_cast<size_t>(i)], &map[3 * pixels[i]], 3) != 0) {
                ++wrong;
                break;
            }
        }
        ++decoded;
    }
    std::fclose(file);
    std::printf("  ffmpeg: %d frames decoded (%d written with the ring frame), %d differ from the input\n",
                decoded, FRAMES + 1, wrong);
    return decoded == FRAMES + 1 && wrong == 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool verify = true;
    int32_t threads_asked = 0;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--no-verify") == 0) {
            verify = false;
        } else if (std::strcmp(argv[k], "--threads") == 0 && k + 1 < argc) {
            threads_asked = std::atoi(argv[++k]);
        } else {
            std::fprintf(stderr, "usage: flc_write_bench [--no-verify] [--threads N]\n");
            return 2;
        }
    }
    const int32_t threads = pack_thread_count(threads_asked, PICTURE_BYTES,
                                              static_cast<size_t>(flc_frame_buffer_bytes(WIDTH, HEIGHT)));
    const fs::path dir = fs::temp_directory_path() / ("trelk-flc-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    bool all_ok = true;
    for (const Input& input : INPUTS) {
        const std::string raw = (dir / "input.pal8").string();
        Frames frames;
        if (!make_input(input, raw) || !load_frames(raw, &frames)) {
            std::printf("%s: ffmpeg could not make the input\n", input.name);
            all_ok = false;
            continue;
        }
        std::vector<uint8_t> memory;
        long long bytes = pack_all(frames, memory);
        double best_seconds = 1e9;
        for (int round = 0; round < 3; ++round) {
            const auto start = std::chrono::steady_clock::now();
            bytes = pack_all(frames, memory);
            best_seconds =
                std::min(best_seconds,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        double best_handed_seconds = 1e9;
        for (int round = 0; round < 3; ++round) {
            long long handed_bytes = 0;
            best_handed_seconds =
                std::min(best_handed_seconds, pack_handed_over(frames, memory, &handed_bytes));
            if (handed_bytes != bytes) {
                std::printf("%s: packing pictures handed over one at a time gave other bytes\n", input.name);
                all_ok = false;
            }
        }
        const std::string flc = (dir / "bench.flc").string();
        double best_file_seconds = 1e9;
        for (int round = 0; round < 3; ++round) {
            const double seconds = write_file_on_threads(frames, flc, threads);
            if (seconds < 0) {
                std::printf("%s: writing the file failed\n", input.name);
                all_ok = false;
                break;
            }
            best_file_seconds = std::min(best_file_seconds, seconds);
        }
        const double frames_per_second = (FRAMES + 1) / best_seconds;
        const double handed_frames_per_second = (FRAMES + 1) / best_handed_seconds;
        const double file_frames_per_second = (FRAMES + 1) / best_file_seconds;
        const double ratio = static_cast<double>(bytes) / static_cast<double>(input.anchor_bytes);
        std::printf(
            "%s: %lld bytes, %.3f x the reference's %lld (goal %.2f x); frames/s, one thread into memory: "
            "%.0f from the stored pictures, %.0f handed over one at a time; %d threads to the file: %.0f "
            "(reference %.0f on the first input, goal %.0f)\n",
            input.name, bytes, ratio, input.anchor_bytes, BYTES_GOAL, frames_per_second,
            handed_frames_per_second, threads, file_frames_per_second, ANCHOR_FRAMES_PER_SECOND, SPEED_GOAL);
        if (verify && !verify_with_ffmpeg(frames, flc, dir.string(), memory, bytes)) all_ok = false;
    }
    fs::remove_all(dir);
    return all_ok ? 0 : 1;
}
