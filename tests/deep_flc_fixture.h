// SPDX-License-Identifier: MIT
// Builds deep-colour FLIC files (depths 15, 16 and 24) in memory for tests,
// independently of the library: pictures of 2- or 3-byte pixels, simple
// encoders for each pixel chunk of those depths, and files of chosen chunks.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "anim/decoder.h"
#include "anim/fli_format.h"
#include "tests/fli_fixture.h"

struct DeepFormat {
    uint16_t magic;  // FLC's, or FLI's or FLX's (whose depth 16 reads as 16-bit words)
    uint16_t depth;
    int32_t bytes_per_pixel;
    const char* ffmpeg_format;  // the pixel format ffmpeg decodes the depth to
    FlicPixelFormat pixels;     // and the reader's
    const char* name;
};

extern const DeepFormat DEEP_FORMATS[9];

// A picture of `width` x `height` pixels of `bpp` bytes, lines one after another.
struct DeepImage {
    int32_t width;
    int32_t height;
    int32_t bpp;
    FixtureBytes bytes;
    const uint8_t* pixel(int32_t x, int32_t y) const {
        return &bytes[static_cast<size_t>((y * width + x) * bpp)];
    }
    bool same(int32_t x, int32_t y, int32_t x2, int32_t y2) const {
        return std::memcmp(pixel(x, y), pixel(x2, y2), static_cast<size_t>(bpp)) == 0;
    }
};

// Frame `k` of a test sequence: flat lines that run to the line's end (byte
// runs too), a noise field (literals), a band of short runs, and a square
// that moves with k.
DeepImage deep_test_image(int32_t width, int32_t height, int32_t bpp, int k);

// BRUN lines of `units` values of `unit_bytes` bytes: runs for two or more
// equal values, literals between, at most 127 and 128 values a packet. The
// count byte of each line is 0, which readers do not go by.
FixtureBytes deep_brun_payload(const FixtureBytes& bytes, int32_t units, int32_t lines, int32_t unit_bytes);
// DELTA_FLC from one picture to the next, counted in pixels: unchanged lines
// skipped, column skips of at most 255 (an empty literal carries longer
// ones), runs for three or more equal changed pixels, literals otherwise.
FixtureBytes deep_delta_payload(const DeepImage& before, const DeepImage& after);
// FLI_COPY as these files hold it: each line in the room of an even number
// of pixels.
FixtureBytes deep_copy_payload(const DeepImage& image);
// A chunk padded to an even length.
FixtureBytes deep_chunk(uint16_t type, const FixtureBytes& payload);
// A header of the depth (an FLC's unless `magic` says otherwise), 40 ms or
// 40 FLI steps a frame, then the records.
FixtureBytes deep_file(int32_t width, int32_t height, uint16_t depth,
                       const std::vector<FixtureBytes>& records, uint16_t magic = FLC_FILE_MAGIC);
