// SPDX-License-Identifier: MIT
// Builds FLI files in memory for tests, byte by byte and independently of the
// library's own writer: records, chunks, simple encoders for each chunk type,
// whole animations with a ring frame, and test images with runs, literals and
// colour changes in them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "anim/fli_format.h"
#include "tests/temp_dir.h"

using FixtureBytes = std::vector<uint8_t>;

constexpr int FIXTURE_WIDTH = FLI_WIDTH;
constexpr int FIXTURE_HEIGHT = FLI_HEIGHT;
constexpr int FIXTURE_PIXELS = FLI_PIXEL_BYTES;
constexpr int FIXTURE_COLOR_BYTES = FLI_COLOR_MAP_BYTES;

// One frame's picture: 64,000 pixel bytes and a 768-byte colour map.
struct FixtureImage {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(FIXTURE_PIXELS, 0);
    std::vector<uint8_t> colors = std::vector<uint8_t>(FIXTURE_COLOR_BYTES, 0);
};

void fixture_append(FixtureBytes& out, const FixtureBytes& more);
// Little-endian numbers read back from built or written bytes.
uint16_t fixture_u16_at(const FixtureBytes& bytes, size_t at);
uint32_t fixture_u32_at(const FixtureBytes& bytes, size_t at);
// Where each frame record of a well-formed FLI file ends, in file order.
std::vector<size_t> fixture_record_ends(const FixtureBytes& file);

// 128-byte file header; `size` is the file length to state (the caller's
// choice, so that tests can make it wrong).
FixtureBytes fixture_file_header(uint16_t frames, int16_t speed, uint32_t size, uint16_t width = 320,
                                 uint16_t height = 200, uint16_t magic = 0xAF11);
// A chunk with its 6-byte header; its size is 6 + the payload, plus one pad
// byte when `pad_even` and the length would be odd.
FixtureBytes fixture_chunk(uint16_t type, const FixtureBytes& payload, bool pad_even = false);
// A frame record from finished chunks; `chunks` is their number.
FixtureBytes fixture_frame(const std::vector<FixtureBytes>& chunks);
// A frame header alone, with any field as given.
FixtureBytes fixture_frame_header(uint32_t size, uint16_t chunks, uint16_t magic = 0xF1FA);
// Header plus records; the header's size is the true file length.
FixtureBytes fixture_file(uint16_t frames, int16_t speed, const std::vector<FixtureBytes>& records);

// Payloads. COLOR: the whole map as one packet (skip 0, count 0), or one
// packet per run of changed entries (empty when nothing changed).
FixtureBytes fixture_color_full(const std::vector<uint8_t>& colors);
FixtureBytes fixture_color_delta(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after);
// BRUN of a whole 320 x 200 image: each line exactly 320 pixels.
FixtureBytes fixture_brun(const std::vector<uint8_t>& pixels);
// LC from one image to the next; empty when no pixel changed. Skips are at
// most 255 and packets never run past their line.
FixtureBytes fixture_lc(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after);
FixtureBytes fixture_copy(const std::vector<uint8_t>& pixels);

// How the frames after the first carry their pixels.
enum class FixturePixelChunk { LC, COPY, BRUN };

// A finished animation: frame 1 as full COLOR + BRUN, later frames and the
// ring frame as COLOR delta + the chosen chunk, left out where nothing changed.
FixtureBytes fixture_animation(const std::vector<FixtureImage>& images, int16_t speed,
                               FixturePixelChunk later = FixturePixelChunk::LC, bool with_ring = true);

// A test image for frame `index` of a sequence: a palette with levels 0 to
// 63 in all channels, flat bands (runs), a noise field (literals), and a
// square that moves with `index`; a few colours change with `index`.
FixtureImage fixture_test_image(int index);

// Writes bytes to a file; false on any failure.
bool fixture_write_file(const std::string& path, const FixtureBytes& bytes);
bool fixture_read_file(const std::string& path, FixtureBytes* bytes);

// The names of the FLI and FLC files in `folder`, sorted.
std::vector<std::string> fixture_flic_names(const std::string& folder);
