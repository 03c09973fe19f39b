// SPDX-License-Identifier: MIT
// FLI_LC payloads: the changed band of lines, each line as skips, runs and
// literals against the previous image.
#include "animwrite/pack.h"
#include "animwrite/pack_bytes.h"
#include "pcsvc/block_ops.h"

namespace {

constexpr uint16_t SKIP_MAX = 255;
constexpr uint16_t PACKET_PIXELS_MAX = 127;
// A line end this short goes out as one literal, unchanged pixels and all.
constexpr uint16_t END_LITERAL_MAX = 4;
// Equal new pixels worth a run packet, and unchanged pixels that end a run.
constexpr uint16_t RUN_MIN = 4;
// Unchanged pixels that end a literal.
constexpr uint16_t LITERAL_BREAK = 3;

}  // namespace

uint8_t* pack_lc_line(const uint8_t* previous_line, const uint8_t* line, uint8_t* output, int16_t width) {
    uint8_t* out = output + 1;
    int32_t packets = 0;
    uint16_t position = 0;
    auto remaining = static_cast<uint16_t>(width);

    while (remaining > 0) {
        uint16_t skip = count_same_bytes(previous_line + position, line + position, remaining);
        remaining = static_cast<uint16_t>(remaining - skip);
        if (remaining == 0) break;

        // A skip byte holds at most 255: longer skips are chained through a
        // one-pixel literal of a pixel that did not change.
        while (skip > SKIP_MAX) {
            out[0] = static_cast<uint8_t>(SKIP_MAX);
            out[1] = 1;
            out[2] = line[position + SKIP_MAX];
            out += 3;
            position = static_cast<uint16_t>(position + SKIP_MAX + 1);
            skip = static_cast<uint16_t>(skip - (SKIP_MAX + 1));
            ++packets;
        }
        *out++ = static_cast<uint8_t>(skip);
        position = static_cast<uint16_t>(position + skip);
        ++packets;

        const uint8_t* old_pixels = previous_line + position;
        const uint8_t* new_pixels = line + position;
        uint16_t taken;
        if (remaining <= END_LITERAL_MAX) {
            taken = remaining;
            *out++ = static_cast<uint8_t>(taken);
            copy_bytes(new_pixels, out, taken);
            out += taken;
        } else {
            const uint16_t window = remaining < PACKET_PIXELS_MAX ? remaining : PACKET_PIXELS_MAX;
            taken = count_run_bytes(new_pixels, window);
            if (taken >= RUN_MIN) {
                const uint16_t changed = count_until_same_run(old_pixels, new_pixels, taken, RUN_MIN);
                if (changed < taken) taken = changed;
                *out++ = static_cast<uint8_t>(-static_cast<int>(taken));
                *out++ = new_pixels[0];
            } else {
                const uint16_t span = count_until_same_run(old_pixels, new_pixels, window, LITERAL_BREAK);
                taken = count_until_run(new_pixels, span, RUN_MIN);
                *out++ = static_cast<uint8_t>(taken);
                copy_bytes(new_pixels, out, taken);
                out += taken;
            }
        }
        position = static_cast<uint16_t>(position + taken);
        remaining = static_cast<uint16_t>(remaining - taken);
    }
    // Only lines far wider than 320 pixels can need more packets than the
    // count byte holds.
    if (packets > FLI_LINE_PACKETS_MAX) return nullptr;
    *output = static_cast<uint8_t>(packets);
    return ptr_normalise(out);
}

uint8_t* pack_lc(const uint8_t* previous, const uint8_t* pixels, uint8_t* payload, int16_t width,
                 int16_t height) {
    const auto words = static_cast<uint16_t>(width / 2);
    auto line_unchanged = [&](int32_t y) {
        const int32_t start = static_cast<int32_t>(width) * y;
        return count_same_words(previous + start, pixels + start, words) == words;
    };

    int32_t first = 0;
    while (first < height && line_unchanged(first)) ++first;
    if (first == height) return payload + 2;

    le_store_u16(payload, static_cast<uint16_t>(first));
    uint8_t* out = payload + 4;
    uint8_t* end_of_last_changed = out;
    uint16_t line_count = 0;
    int32_t data_bytes = 0;
    for (int32_t y = first; y < height; ++y) {
        uint8_t* line_start = out;
        if (line_unchanged(y)) {
            *out++ = 0;
        } else {
            const int32_t start = static_cast<int32_t>(width) * y;
            out = pack_lc_line(previous + start, pixels + start, out, width);
            if (out == nullptr) return nullptr;
            end_of_last_changed = out;
            line_count = static_cast<uint16_t>(y - first + 1);
        }
        // The zero bytes of trailing unchanged lines count here too, although
        // they are dropped below.
        data_bytes += static_cast<int32_t>(byte_distance(line_start, out));
        if (data_bytes >= LC_DATA_LIMIT) return nullptr;
    }
    le_store_u16(payload + 2, line_count);
    return pad_to_even(end_of_last_changed);
}
