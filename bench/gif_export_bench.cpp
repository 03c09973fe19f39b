// SPDX-License-Identifier: MIT
// flitool export to GIF of 24-bit FLC files at 640 x 480, where every frame
// is quantized to a palette of its own: the time per frame of the whole run
// (decoding, quantizing, GIF compression and writing) and the mean PSNR of
// the GIF's frames against the true-colour frames.
//
// usage: gif_export_bench [FRAMES [RUNS [FLITOOL...]]]
// Makes three inputs with ffmpeg (testsrc2, mandelbrot, and testsrc2 with
// noise, which has tens of thousands of colours a frame), writes each as a
// 24-bit FLC of raw pictures, and runs each flitool named (the built one by
// default) RUNS times in turn on each, so that builds given side by side
// meet the same load. Prints the median time per frame, the fastest and
// slowest, and the mean PSNR. Needs ffmpeg on the PATH.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/fli_format.h"
#include "pcsvc/byte_order.h"
#include "tools/media/gif_io.h"

namespace {

namespace fs = std::filesystem;
constexpr int32_t W = 640, H = 480;
constexpr size_t PICTURE_BYTES = size_t{W} * H * 3;

struct Input {
    const char* name;
    const char* source;  // lavfi graph
};

const Input INPUTS[] = {
    {"testsrc2", "testsrc2=size=640x480:rate=25"},
    {"mandelbrot", "mandelbrot=size=640x480:rate=25"},
    {"testsrc2 + noise", "testsrc2=size=640x480:rate=25,noise=alls=24:allf=t"},
};

// The frames as blue, green and red bytes.
bool make_frames(const Input& input, int frames, const std::string& raw, std::vector<uint8_t>* bgr) {
    const std::string command = std::string("ffmpeg -v error -y -f lavfi -i '") + input.source +
                                "' -frames:v " + std::to_string(frames) + " -f rawvideo -pix_fmt bgr24 " +
                                raw;
    if (std::system(command.c_str()) != 0) return false;
    std::FILE* file = std::fopen(raw.c_str(), "rb");
    if (file == nullptr) return false;
    bgr->resize(PICTURE_BYTES * static_cast<size_t>(frames));
    const bool ok = std::fread(bgr->data(), 1, bgr->size(), file) == bgr->size();
    std::fclose(file);
    return ok;
}

// A 24-bit FLC of one DTA_COPY chunk a frame, 40 ms a frame.
bool write_flc(const std::string& path, const std::vector<uint8_t>& bgr, int frames) {
    std::vector<uint8_t> file(FLI_HEADER_BYTES, 0);
    for (int k = 0; k < frames; ++k) {
        std::vector<uint8_t> record(FRAME_HEADER_BYTES + CHUNK_HEADER_BYTES, 0);
        le_store_u32(record.data(), static_cast<uint32_t>(record.size() + PICTURE_BYTES));
        le_store_u16(record.data() + 4, FLI_FRAME_MAGIC);
        le_store_u16(record.data() + 6, 1);
        le_store_u32(record.data() + FRAME_HEADER_BYTES,
                     static_cast<uint32_t>(CHUNK_HEADER_BYTES + PICTURE_BYTES));
        le_store_u16(record.data() + FRAME_HEADER_BYTES + 4, FLC_DTA_COPY);
        file.insert(file.end(), record.begin(), record.end());
        const auto from = bgr.begin() + static_cast<std::ptrdiff_t>(PICTURE_BYTES * static_cast<size_t>(k));
        file.insert(file.end(), from, from + static_cast<std::ptrdiff_t>(PICTURE_BYTES));
    }
    le_store_u32(file.data(), static_cast<uint32_t>(file.size()));
    le_store_u16(file.data() + offsetof(FlcHeader, magic), FLC_FILE_MAGIC);
    le_store_u16(file.data() + offsetof(FlcHeader, frames), static_cast<uint16_t>(frames));
    le_store_u16(file.data() + offsetof(FlcHeader, width), W);
    le_store_u16(file.data() + offsetof(FlcHeader, height), H);
    le_store_u16(file.data() + offsetof(FlcHeader, depth), FLC_DEPTH_24);
    le_store_u32(file.data() + offsetof(FlcHeader, speed_ms), 40);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && ok;
}

// Seconds of wall time of one export, or a negative number when it fails.
double timed_export(const std::string& flitool, const std::string& flc, const std::string& gif) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(flitool.c_str(), flitool.c_str(), "export", flc.c_str(), gif.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The mean over the GIF's frames of their PSNR against the source frames.
double mean_psnr(const std::string& gif, const std::vector<uint8_t>& bgr, int frames) {
    double sum = 0;
    int k = 0;
    std::string error;
    const bool read = gif_read_frames(
        gif,
        [&](const Picture& picture) {
            if (k >= frames) return false;
            const uint8_t* source = &bgr[PICTURE_BYTES * static_cast<size_t>(k)];
            double squared = 0;
            for (size_t i = 0; i < static_cast<size_t>(W) * H; ++i) {
                const uint8_t* shown = &picture.rgb[3 * i];
                for (int c = 0; c < 3; ++c) {
                    const double d = static_cast<double>(shown[c]) - source[3 * i + 2 - c];
                    squared += d * d;
                }
            }
            const double mse = squared / (3.0 * W * H);
            sum += mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
            ++k;
            return true;
        },
        &error);
    if (!read || k != frames) return -1;
    return sum / frames;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 20;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::vector<std::string> flitools;
    for (int i = 3; i < argc; ++i) flitools.emplace_back(argv[i]);
    if (flitools.empty()) flitools.emplace_back(TRELK_BIN_DIR "/tools/flitool");
    if (frames < 1 || frames > 1000 || runs < 1) {
        std::fprintf(stderr, "usage: gif_export_bench [FRAMES [RUNS [FLITOOL...]]]\n");
        return 2;
    }
    const fs::path dir = fs::temp_directory_path() / ("trelk-gif-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    bool ok = true;
    for (const Input& input : INPUTS) {
        std::vector<uint8_t> bgr;
        const std::string flc = (dir / "input.flc").string(), gif = (dir / "out.gif").string();
        if (!make_frames(input, frames, (dir / "input.bgr").string(), &bgr) || !write_flc(flc, bgr, frames)) {
            std::printf("%s: could not make the input\n", input.name);
            ok = false;
            continue;
        }
        std::vector<std::vector<double>> seconds(flitools.size());
        std::vector<double> psnr(flitools.size(), -1);
        for (int run = 0; run < runs; ++run) {
            for (size_t t = 0; t < flitools.size(); ++t) {
                const double s = timed_export(flitools[t], flc, gif);
                if (s < 0) {
                    ok = false;
                    continue;
                }
                seconds[t].push_back(s);
                if (run == 0) psnr[t] = mean_psnr(gif, bgr, frames);
            }
        }
        for (size_t t = 0; t < flitools.size(); ++t) {
            std::vector<double>& s = seconds[t];
            if (s.empty()) continue;
            std::sort(s.begin(), s.end());
            const double per_frame = 1000.0 / frames;
            std::printf("%-17s %s: %.1f ms a frame (median of %zu; %.1f to %.1f), mean PSNR %.3f dB\n",
                        input.name, flitools[t].c_str(), s[s.size() / 2] * per_frame, s.size(),
                        s.front() * per_frame, s.back() * per_frame, psnr[t]);
        }
    }
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
