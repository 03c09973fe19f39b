// SPDX-License-Identifier: MIT
// Image and animation files for the tests of flitool make and export, made
// with libpng and giflib directly, and ways to look at what the tools made:
// our reader, ffmpeg, the program itself.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/built_programs.h"
#include "tests/program_run.h"
#include "tests/temp_dir.h"

using Bytes = std::vector<uint8_t>;

// A PNG of any colour type, from rows already packed as the format stores
// them (samples big-endian, bits high first). `palette` is RGB triples;
// `transparency` is alpha per entry for palette images, else the 16-bit
// gray value (big-endian) that is transparent.
void write_png_file(const std::string& path, int width, int height, int color_type, int bit_depth,
                    const std::vector<Bytes>& rows, const Bytes& palette = {}, const Bytes& transparency = {},
                    bool interlaced = false);
void write_indexed_png(const std::string& path, int width, int height, const Bytes& indices,
                       const Bytes& palette);
void write_rgb_png(const std::string& path, int width, int height, const Bytes& rgb);

struct GifImageSpec {
    int left = 0, top = 0, width = 0, height = 0;
    Bytes pixels;       // width * height entry numbers, top row first
    Bytes local_table;  // RGB triples; empty for none
    int disposal = 0;
    int transparent = -1;
    int delay_cs = 0;
    bool interlaced = false;
};
GifImageSpec gif_image(int left, int top, int width, int height, Bytes pixels, int disposal = 0,
                       int transparent = -1, Bytes local_table = {});
void write_gif_file(const std::string& path, int width, int height, const Bytes& global_table,
                    int background_index, const std::vector<GifImageSpec>& images);

// One frame as our reader leaves the Screen: pixels and 6-bit colour map.
struct ReadFrame {
    Bytes pixels, colors;
    Bytes rgb() const;  // as shown: each level v as (v << 2) | (v >> 4)
};
// The first `count` frame records of an FLI file, through the library's
// reader; fails the test when a read fails.
std::vector<ReadFrame> read_fli_frames(const std::string& path, int count);
struct FliHeaderFields {
    int frames, speed, flags;
    uint32_t size;
};
FliHeaderFields read_fli_header(const std::string& path);

// Frames as ffmpeg decodes the file, RGB 24-bit, each width * height * 3.
std::vector<Bytes> ffmpeg_rgb_frames(const std::string& path, int width, int height);

// Runs the built flitool; its output is captured outside the test's files.
ProgramRun run_flitool(const std::vector<std::string>& arguments);

std::vector<std::string> directory_entries(const std::string& directory);
Bytes file_bytes(const std::string& path);
