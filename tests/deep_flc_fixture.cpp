// SPDX-License-Identifier: MIT
#include "tests/deep_flc_fixture.h"

#include "anim/fli_format.h"
#include "pcsvc/byte_order.h"

// Builds test images of two or three bytes per pixel and packs them into chunk payloads and whole
// files. An image from deep_test_image goes through the byte-run, delta or copy packer, deep_chunk
// puts a chunk header on the payload, and deep_file joins finished frame records behind a file
// header. The image cycles through flat, noisy and stepped lines, so that the packers meet long
// runs, literals and short runs. A changed k moves a small box and alters the noisy lines, which
// gives a delta something to code.
DeepImage deep_test_image(int32_t width, int32_t height, int32_t bpp, int k) {
    DeepImage image{width, height, bpp, FixtureBytes(static_cast<size_t>(width * height * bpp))};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &image.bytes[static_cast<size_t>((y * width + x) * bpp)];
            for (int32_t c = 0; c < bpp; ++c) {
                uint32_t v = static_cast<uint32_t>(y * 40 + 1);  // flat line, byte runs too
                if (y % 3 == 1)
                    v = (static_cast<uint32_t>(x * 7919 + y * 104729 + c * 31 + k * 13) >> 2) & 0xFF;
                // Three neighbouring pixels share a value, which is just the run length from which
                // the delta packer writes a run.
                if (y % 3 == 2) v = static_cast<uint32_t>(x / 3 * 17 + c);
                if (x >= k * 2 && x < k * 2 + 4 && y >= k && y < k + 3) v = 0xF0 + static_cast<uint32_t>(c);
                p[c] = static_cast<uint8_t>(v);
            }
        }
    }
    return image;
}

namespace {

void append_unit(FixtureBytes& out, const uint8_t* unit, int32_t bytes) {
    out.insert(out.end(), unit, unit + bytes);
}

}  // namespace

// The pixel layout depends on the file magic as well as the depth: at depth 16 an FLC is RGB555,
// while FLI and FLX are RGB565. Depth 15 takes two bytes like 16.
const DeepFormat DEEP_FORMATS[9] = {
    {FLC_FILE_MAGIC, 15, 2, "rgb555le", FLIC_PIXELS_RGB555, "FLC depth 15"},
    {FLC_FILE_MAGIC, 16, 2, "rgb555le", FLIC_PIXELS_RGB555, "FLC depth 16"},
    {FLC_FILE_MAGIC, 24, 3, "bgr24", FLIC_PIXELS_BGR24, "FLC depth 24"},
    {FLI_FILE_MAGIC, 15, 2, "rgb555le", FLIC_PIXELS_RGB555, "FLI depth 15"},
    {FLI_FILE_MAGIC, 16, 2, "rgb565le", FLIC_PIXELS_RGB565, "FLI depth 16"},
    {FLI_FILE_MAGIC, 24, 3, "bgr24", FLIC_PIXELS_BGR24, "FLI depth 24"},
    {FLX_FILE_MAGIC, 15, 2, "rgb555le", FLIC_PIXELS_RGB555, "FLX depth 15"},
    {FLX_FILE_MAGIC, 16, 2, "rgb565le", FLIC_PIXELS_RGB565, "FLX depth 16"},
    {FLX_FILE_MAGIC, 24, 3, "bgr24", FLIC_PIXELS_BGR24, "FLX depth 24"},
};

FixtureBytes deep_brun_payload(const FixtureBytes& bytes, int32_t units, int32_t lines, int32_t unit_bytes) {
    FixtureBytes out;
    auto at = [&](int32_t x, int32_t y) { return &bytes[static_cast<size_t>((y * units + x) * unit_bytes)]; };
    auto same = [&](int32_t x, int32_t x2, int32_t y) {
        return std::memcmp(at(x, y), at(x2, y), static_cast<size_t>(unit_bytes)) == 0;
    };
    for (int32_t y = 0; y < lines; ++y) {
        // The packet count is written as 0, so a reader has to end each line by its width, not by
        // counting packets.
        out.push_back(0);
        for (int32_t x = 0; x < units;) {
            int32_t run = 1;
            while (x + run < units && run < 127 && same(x, x + run, y)) ++run;
            if (run >= 2) {
                out.push_back(static_cast<uint8_t>(run));
                append_unit(out, at(x, y), unit_bytes);
                x += run;
                continue;
            }
            // A literal ends just before two equal units, so that they can start a run. For A B B
            // it takes A alone, and the next packet is a run of two B. The limit is 128 because
            // 256 - 128 = 0x80 is the lowest signed byte.
            int32_t n = 1;
            while (x + n < units && n < 128 && !(x + n + 1 < units && same(x + n, x + n + 1, y))) ++n;
            out.push_back(static_cast<uint8_t>(256 - n));
            for (int32_t i = 0; i < n; ++i) append_unit(out, at(x + i, y), unit_bytes);
            x += n;
        }
    }
    return out;
}

// Both images must have the same size. Sizes here count pixels, positive for literals and negative
// for runs, the reverse of the byte-run packer.
FixtureBytes deep_delta_payload(const DeepImage& before, const DeepImage& after) {
    FixtureBytes out;
    // Holds the place of the count of coded lines, which is known only after the loop and stored
    // at the end.
    le_append_u16(out, 0);
    uint32_t coded = 0;
    int32_t skipped_lines = 0;
    const int32_t w = after.width;
    auto changed = [&](int32_t x, int32_t y) {
        return std::memcmp(before.pixel(x, y), after.pixel(x, y), static_cast<size_t>(after.bpp)) != 0;
    };
    for (int32_t y = 0; y < after.height; ++y) {
        FixtureBytes packets;
        uint32_t count = 0;
        for (int32_t x = 0; x < w;) {
            int32_t skip = 0;
            while (x < w && !changed(x, y)) ++x, ++skip;
            if (x == w) break;
            // A skip is one byte, so longer ones are split into packets of skip 255 and size 0,
            // which count as packets too. A skip of 600 becomes 255, 255 and 90.
            for (; skip > 255; skip -= 255, ++count) fixture_append(packets, {255, 0});
            packets.push_back(static_cast<uint8_t>(skip));
            // Runs compare pixels of the new image only. A run may cover unchanged pixels, since
            // it writes the value they already have.
            int32_t run = 1;
            while (x + run < w && run < 127 && after.same(x, y, x + run, y)) ++run;
            if (run >= 3) {
                packets.push_back(static_cast<uint8_t>(256 - run));
                append_unit(packets, after.pixel(x, y), after.bpp);
                x += run;
            } else {
                int32_t n = 1;
                while (x + n < w && n < 127 && changed(x + n, y)) ++n;
                packets.push_back(static_cast<uint8_t>(n));
                for (int32_t i = 0; i < n; ++i) append_unit(packets, after.pixel(x + i, y), after.bpp);
                x += n;
            }
            ++count;
        }
        if (count == 0) {
            ++skipped_lines;
            continue;
        }
        // Unchanged lines are written as a negative 16-bit word before the next coded line: three
        // of them give 0xFFFD, or -3. Unchanged lines at the bottom are left out altogether.
        if (skipped_lines > 0) le_append_u16(out, static_cast<uint32_t>(0x10000 - skipped_lines));
        skipped_lines = 0;
        le_append_u16(out, count);
        fixture_append(out, packets);
        ++coded;
    }
    le_store_u16(out.data(), coded);
    return out;
}

FixtureBytes deep_copy_payload(const DeepImage& image) {
    FixtureBytes out;
    const size_t line = static_cast<size_t>(image.width * image.bpp);
    for (int32_t y = 0; y < image.height; ++y) {
        const auto from = image.bytes.begin() + static_cast<std::ptrdiff_t>(y * line);
        out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(line));
        // Lines of odd width get one whole pixel of zeros. At width 5 and 3 bytes per pixel, a
        // line takes 15 + 3 = 18 bytes.
        if (image.width % 2 != 0) out.resize(out.size() + static_cast<size_t>(image.bpp), 0);
    }
    return out;
}

FixtureBytes deep_file(int32_t width, int32_t height, uint16_t depth,
                       const std::vector<FixtureBytes>& records, uint16_t magic) {
    // The records are joined first because the header needs the size of the whole file.
    FixtureBytes body;
    for (const FixtureBytes& record : records) fixture_append(body, record);
    FixtureBytes out = fixture_file_header(
        static_cast<uint16_t>(records.size()), 0, static_cast<uint32_t>(FLI_HEADER_BYTES + body.size()),
        static_cast<uint16_t>(width), static_cast<uint16_t>(height), magic);
    le_store_u16(&out[offsetof(FlcHeader, depth)], depth);
    le_store_u32(&out[offsetof(FlcHeader, speed_ms)], 40);
    fixture_append(out, body);
    return out;
}

FixtureBytes deep_chunk(uint16_t type, const FixtureBytes& payload) {
    return fixture_chunk(type, payload, true);
}
