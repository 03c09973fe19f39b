// SPDX-License-Identifier: MIT
// FLI_COLOR payloads: the whole colour map, or packets of changed entries.
#include "anim/fli_format.h"
#include "animwrite/pack.h"
#include "animwrite/pack_bytes.h"
#include "pcsvc/block_ops.h"

uint8_t* pack_colors_full(uint8_t* payload, const uint8_t* map) {
    // One packet, skip 0, count 0 standing for 256 entries.
    le_store_u16(payload, 1);
    payload[2] = 0;
    payload[3] = 0;
    copy_bytes(map, payload + 4, FLI_COLOR_MAP_BYTES);
    return ptr_normalise(payload + 4 + FLI_COLOR_MAP_BYTES);
}

namespace {

// Length, in entries, of the run of changed colours that starts at `start`:
// it ends before the first colour whose three levels all agree.
uint16_t changed_run_length(const uint8_t* previous_map, const uint8_t* map, uint16_t start,
                            uint16_t color_count) {
    uint16_t entry = start;
    while (entry < color_count) {
        const uint16_t bytes_left = static_cast<uint16_t>(3 * (color_count - entry));
        // Colours wholly before the first agreeing byte are changed; the one
        // holding that byte is changed unless all of its levels agree.
        entry = static_cast<uint16_t>(
            entry + count_diff_bytes(previous_map + 3 * entry, map + 3 * entry, bytes_left) / 3);
        if (entry >= color_count) break;
        if (count_same_bytes(previous_map + 3 * entry, map + 3 * entry, 3) == 3) break;
        ++entry;
    }
    return static_cast<uint16_t>(entry - start);
}

bool maps_equal(const uint8_t* previous_map, const uint8_t* map, uint16_t color_count) {
    const uint32_t bytes = 3u * color_count;
    const auto words = static_cast<uint16_t>(bytes / 2);
    if (count_same_words(previous_map, map, words) != words) return false;
    return (bytes & 1) == 0 || previous_map[bytes - 1] == map[bytes - 1];
}

}  // namespace

uint8_t* pack_colors_delta(const uint8_t* previous_map, const uint8_t* map, uint8_t* payload,
                           uint16_t color_count) {
    if (maps_equal(previous_map, map, color_count)) return payload + 2;

    uint8_t* out = payload + 2;
    uint16_t packets = 0;
    uint16_t entry = 0;
    while (entry < color_count) {
        const uint16_t bytes_left = static_cast<uint16_t>(3 * (color_count - entry));
        const uint16_t skip = static_cast<uint16_t>(
            count_same_bytes(previous_map + 3 * entry, map + 3 * entry, bytes_left) / 3);
        if (entry + skip >= color_count) break;
        entry = static_cast<uint16_t>(entry + skip);
        const uint16_t run = changed_run_length(previous_map, map, entry, color_count);
        out[0] = static_cast<uint8_t>(skip);
        out[1] = static_cast<uint8_t>(run);  // 256 is stored as 0
        copy_bytes(map + 3 * entry, out + 2, static_cast<uint16_t>(3 * run));
        out += 2 + 3 * run;
        entry = static_cast<uint16_t>(entry + run);
        ++packets;
    }
    le_store_u16(payload, packets);
    return pad_to_even(out);
}
