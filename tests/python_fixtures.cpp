// SPDX-License-Identifier: MIT
// Writes the files the Python module's tests read: deep-colour FLI, FLC and
// FLX animations of every depth (built by the test fixture, apart from the
// library's writer) and voice files of every kind of block the module shows.
//
//     python_fixtures DIR
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "anim/fli_format.h"
#include "tests/deep_flc_fixture.h"
#include "tests/fli_fixture.h"
#include "voc/voc_write.h"

namespace {

// Four frames at an odd width, one of each picture chunk: run-length, line
// deltas, a copy, and a delta back to the first picture.
FixtureBytes deep_sequence(const DeepFormat& format, int32_t width, int32_t height) {
    const int32_t bpp = format.bytes_per_pixel;
    std::vector<FixtureBytes> records;
    const DeepImage first = deep_test_image(width, height, bpp, 0);
    const DeepImage second = deep_test_image(width, height, bpp, 1);
    const DeepImage third = deep_test_image(width, height, bpp, 2);
    records.push_back(
        fixture_frame({deep_chunk(FLC_DTA_BRUN, deep_brun_payload(first.bytes, width, height, bpp))}));
    records.push_back(fixture_frame({deep_chunk(FLC_DTA_LC, deep_delta_payload(first, second))}));
    records.push_back(fixture_frame({deep_chunk(FLC_DTA_COPY, deep_copy_payload(third))}));
    records.push_back(fixture_frame({deep_chunk(FLC_DELTA, deep_delta_payload(third, first))}));
    return deep_file(width, height, format.depth, records, format.magic);
}

std::string deep_name(const DeepFormat& format) {
    const char* kind = format.magic == FLI_FILE_MAGIC   ? "fli"
                       : format.magic == FLX_FILE_MAGIC ? "flx"
                                                        : "flc";
    return std::string("deep") + std::to_string(format.depth) + "." + kind;
}

// 8-bit unsigned levels of a tone that fills most of the range.
std::vector<uint8_t> tone8(int frames, double period) {
    std::vector<uint8_t> levels(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        levels[static_cast<size_t>(i)] = static_cast<uint8_t>(128 + 100 * std::sin(i * 6.2832 / period));
    return levels;
}

// Little-endian signed 16-bit stereo frames: a tone left, its opposite right.
std::vector<uint8_t> tone16_stereo(int frames, double period) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<int16_t>(20000 * std::sin(i * 6.2832 / period));
        for (int16_t s : {v, static_cast<int16_t>(-v)}) {
            bytes.push_back(static_cast<uint8_t>(s & 0xFF));
            bytes.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
        }
    }
    return bytes;
}

struct NamedVoc {
    const char* name;
    VocBytes bytes;
};

std::vector<NamedVoc> voices() {
    std::vector<NamedVoc> out;
    // One rate throughout: sound, a marker, silence, a repeat played three times.
    VocBytes blocks = voc_file_header();
    const uint8_t tc = voc_time_constant_for(11025);
    voc_put_sound(blocks, tc, 0, tone8(900, 37));
    voc_put_marker(blocks, 7);
    voc_put_silence(blocks, 400, tc);
    voc_put_repeat(blocks, 2);
    voc_put_sound(blocks, tc, 0, tone8(300, 11));
    voc_put_marker(blocks, 9);
    voc_put_repeat_end(blocks);
    voc_put_text(blocks, "the end");
    voc_put_end(blocks);
    out.push_back({"blocks.voc", blocks});
    // 16-bit stereo in the newer block.
    VocBytes stereo = voc_file_header(0x0114);
    voc_put_sound_ext(stereo, 22050, 16, 2, 4, tone16_stereo(2000, 50));
    voc_put_end(stereo);
    out.push_back({"stereo16.voc", stereo});
    // Two rates: written out resampled to the higher.
    VocBytes mixed = voc_file_header();
    voc_put_sound(mixed, voc_time_constant_for(8000), 0, tone8(800, 40));
    voc_put_sound(mixed, voc_time_constant_for(16000), 0, tone8(1600, 40));
    voc_put_end(mixed);
    out.push_back({"mixed.voc", mixed});
    // A repeat without end.
    VocBytes endless = voc_file_header();
    voc_put_repeat(endless, 0xFFFF);
    voc_put_sound(endless, tc, 0, tone8(500, 25));
    voc_put_repeat_end(endless);
    out.push_back({"endless.voc", endless});
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: python_fixtures DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool written = true;
    for (const DeepFormat& format : DEEP_FORMATS)
        written = written && fixture_write_file(dir + "/" + deep_name(format), deep_sequence(format, 13, 5));
    for (const NamedVoc& voice : voices())
        written = written && fixture_write_file(dir + "/" + voice.name, voice.bytes);
    if (!written) {
        std::fprintf(stderr, "python_fixtures: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
