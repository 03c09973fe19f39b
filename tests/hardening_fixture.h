// SPDX-License-Identifier: MIT
// Small inputs for the hostile-input and failure tests: a short animation
// whose records use every chunk type but FLI_COPY, a VOC file with every
// block type and codec, and byte buffers that end where an unmapped page
// begins.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/fli_fixture.h"

// Frame `index` of a short sequence: flat bands, a small patch of noise and a
// square that moves with `index`; two colour entries change with it.
FixtureImage hardening_image(int index);

// Four frames and the ring frame: full colours with FLI_BRUN, a colour delta
// with FLI_LC, FLI_BLACK, an FLI_BRUN without colours, and a ring frame
// (colour delta and FLI_LC) back to frame 1. A few kilobytes.
FixtureBytes hardening_animation();
constexpr int HARDENING_FRAMES = 4;
// The picture each record leaves on a Screen that starts all black with a
// black map: entry k after record k + 1 (the ring frame's is entry 4).
std::vector<FixtureImage> hardening_animation_pictures();

// A VOC file with text, every codec of type 1 and type 9 blocks, continues,
// silence, markers, an extended stereo block and a nested repeat; a few
// hundred bytes.
std::vector<uint8_t> hardening_voc();

// A copy of the first `length` bytes of `bytes` placed so that its last byte
// is the last byte of a page and the next page is unmapped: one byte read
// past the end faults, in any build.
class GuardedBytes {
public:
    GuardedBytes(const std::vector<uint8_t>& bytes, size_t length);
    ~GuardedBytes();
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    const uint8_t* data() const { return start_; }
    size_t size() const { return length_; }

private:
    uint8_t* mapping_;
    size_t mapping_bytes_;
    uint8_t* start_;
    size_t length_;
};
