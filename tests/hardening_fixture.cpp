// SPDX-License-Identifier: MIT
#include "tests/hardening_fixture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "anim/fli_format.h"
#include "voc/voc_format.h"
#include "voc/voc_write.h"

namespace {

// Ends the test program instead of returning, so a GuardedBytes whose constructor finishes has its
// mapping in place.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "hardening_fixture: %s\n", what);
    std::abort();
}

// Gives bytes from 40 to 215 for a positive step, wrapping at 176: with step 17, byte 19 is 40 +
// 323 % 176 = 187.
std::vector<uint8_t> ramp(size_t n, int step) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(40 + (static_cast<int>(i) * step) % 176);
    return bytes;
}

}  // namespace

FixtureImage hardening_image(int index) {
    FixtureImage image;
    for (int entry = 0; entry < 256; ++entry) {
        // Every component stays below 64, the range of a six-bit colour map.
        image.colors[3 * entry] = static_cast<uint8_t>(entry % 64);
        image.colors[3 * entry + 1] = static_cast<uint8_t>((entry * 5 + 3) % 64);
        image.colors[3 * entry + 2] = static_cast<uint8_t>(63 - entry % 64);
    }
    // Set for index 0 too, so the maps of two pictures differ in these two components alone: 0 and
    // 0, then 9 and 21, then 18 and 42.
    image.colors[3 * 17] = static_cast<uint8_t>(index * 9 % 64);
    image.colors[3 * 200 + 1] = static_cast<uint8_t>(index * 21 % 64);
    for (int y = 0; y < FIXTURE_HEIGHT; ++y) {
        for (int x = 0; x < FIXTURE_WIDTH; ++x) {
            auto value = static_cast<uint8_t>(y / 20 + 1);
            // Adding the index modulo 253 changes each noise pixel from one picture to the next,
            // and neighbouring pixels differ, so this patch offers no runs.
            if (y >= 50 && y < 54 && x >= 60 && x < 100)
                value = static_cast<uint8_t>((x * 31 + y * 17 + index) % 253);
            // The square is 24 wide and moves by 30, so its places never overlap: columns 20 to
            // 43, 50 to 73, then 80 to 103.
            if (x >= 20 + 30 * index && x < 44 + 30 * index && y >= 100 && y < 120) value = 200;
            image.pixels[static_cast<size_t>(y * FIXTURE_WIDTH + x)] = value;
        }
    }
    return image;
}

std::vector<FixtureImage> hardening_animation_pictures() {
    const FixtureImage first = hardening_image(0);
    const FixtureImage second = hardening_image(1);
    FixtureImage black;
    // The records for the black and the fourth picture carry no colour chunk, so both must keep
    // the second picture's map.
    black.colors = second.colors;
    FixtureImage fourth = hardening_image(2);
    fourth.colors = second.colors;
    return {first, second, black, fourth, first};
}

// Each delta is computed against the picture the record before it leaves, so the records and the
// list of pictures must change together.
FixtureBytes hardening_animation() {
    const std::vector<FixtureImage> pictures = hardening_animation_pictures();
    std::vector<FixtureBytes> records;
    records.push_back(fixture_frame({fixture_chunk(FLI_COLOR, fixture_color_full(pictures[0].colors)),
                                     fixture_chunk(FLI_BRUN, fixture_brun(pictures[0].pixels), true)}));
    records.push_back(
        fixture_frame({fixture_chunk(FLI_COLOR, fixture_color_delta(pictures[0].colors, pictures[1].colors)),
                       fixture_chunk(FLI_LC, fixture_lc(pictures[0].pixels, pictures[1].pixels), true)}));
    records.push_back(fixture_frame({fixture_chunk(FLI_BLACK, {})}));
    // A full picture needs nothing from the black one before it.
    records.push_back(fixture_frame({fixture_chunk(FLI_BRUN, fixture_brun(pictures[3].pixels), true)}));
    records.push_back(
        fixture_frame({fixture_chunk(FLI_COLOR, fixture_color_delta(pictures[3].colors, pictures[4].colors)),
                       fixture_chunk(FLI_LC, fixture_lc(pictures[3].pixels, pictures[4].pixels), true)}));
    // Five records go with a count of four, because the ring frame is not counted.
    return fixture_file(HARDENING_FRAMES, 3, records);
}

std::vector<uint8_t> hardening_voc() {
    const uint8_t tc = voc_time_constant_for(8000);
    VocBytes file = voc_file_header(0x0114);
    voc_put_text(file, "hardening");
    // Each sound is split over a sound block and a continue block, so decoding has to carry on
    // across the boundary.
    for (uint8_t codec = VOC_CODEC_PCM8; codec <= VOC_CODEC_ADPCM2; ++codec) {
        voc_put_sound(file, tc, codec, ramp(21, 3 + codec));
        voc_put_continue(file, ramp(9, 7));
        voc_put_marker(file, static_cast<uint16_t>(codec + 1));
    }
    voc_put_silence(file, 50, tc);
    // A repeat plays its body once more than its count: the 16-bit sound is heard 3 times and the
    // A-law sound inside the inner repeat 3 * 2 = 6 times.
    voc_put_repeat(file, 2);
    voc_put_sound_ext(file, 8000, 16, 1, VOC_CODEC_PCM16, ramp(30, 11));
    voc_put_repeat(file, 1);
    voc_put_sound_ext(file, 8000, 8, 2, VOC_CODEC_ALAW, ramp(16, 5));
    voc_put_repeat_end(file);
    voc_put_repeat_end(file);
    // An extended block sets the format of the sound block after it, so the two must stay
    // adjacent.
    voc_put_extended(file, voc_time_constant16_for(8000, 2), VOC_CODEC_PCM8, true);
    voc_put_sound(file, tc, VOC_CODEC_PCM8, ramp(24, 13));
    voc_put_sound_ext(file, 8000, 8, 1, VOC_CODEC_MULAW, ramp(15, 9));
    voc_put_sound_ext(file, 8000, 4, 2, VOC_CODEC_ADPCM16_4, ramp(20, 17));
    voc_put_end(file);
    return file;
}

GuardedBytes::GuardedBytes(const std::vector<uint8_t>& bytes, size_t length) : length_(length) {
    if (length > bytes.size()) fail("guarded copy longer than its source");
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // The extra page keeps the count above zero for an empty copy. With 4096-byte pages, 4096
    // bytes take two data pages and the copy starts at offset 4096.
    const size_t data_pages = length / page + 1;
    mapping_bytes_ = (data_pages + 1) * page;
    void* mapping = mmap(nullptr, mapping_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) fail("cannot map a guarded buffer");
    mapping_ = static_cast<uint8_t*>(mapping);
    uint8_t* guard = mapping_ + data_pages * page;
    if (mprotect(guard, page, PROT_NONE) != 0) fail("cannot protect the guard page");
    start_ = guard - length;
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (length > 0) std::memcpy(start_, bytes.data(), length);
}

GuardedBytes::~GuardedBytes() {
    munmap(mapping_, mapping_bytes_);
}
