// SPDX-License-Identifier: MIT
// The colour chunk decoders: FLI_COLOR and COLOR_256 packets into a colour
// map or to the VGA DAC.
#include "anim/detail/chunk_decoders.h"
#include "anim/fli_walk.h"
#include "pcsvc/block_ops.h"
#include "pcsvc/dac_level.h"
#include "pcsvc/pc_video.h"

namespace {

// Calls sink(first_entry, triples, count) for each packet of a colour
// payload, with the count cut to the entries that exist (0 to 255) and to
// the triples that the payload holds. A packet that is cut ends the walk:
// the running entry number only grows, so nothing after it could fit.
template <typename Sink>
void walk_color_packets(const uint8_t* payload, int32_t payload_bytes, Sink sink) {
    FliColorWalk walk = fli_color_walk(payload, payload_bytes);
    FliColorPacket packet;
    while (fli_next_color_packet(&walk, &packet)) {
        int32_t usable = packet.count;
        if (usable > FLI_COLOR_ENTRIES - packet.first_entry) usable = FLI_COLOR_ENTRIES - packet.first_entry;
        const auto triples_there = static_cast<int32_t>((payload_bytes - packet.offset) / 3);
        if (usable > triples_there) usable = triples_there;
        if (usable > 0) sink(packet.first_entry, payload + packet.offset, usable);
        if (usable < packet.count) return;
    }
}

// 6-bit levels to 8 bits; a level above 63 keeps the low 8 bits of its
// shifted value, as other players show it: its top two bits are lost.
uint8_t widen_level(uint8_t level) {
    return dac_level_8bit(level & 0x3F);
}
uint8_t narrow_level(uint8_t level) {
    return static_cast<uint8_t>(level >> 2);
}

}  // namespace

void colors_to_dac(const uint8_t* payload, int32_t payload_bytes) {
    walk_color_packets(payload, payload_bytes,
                       [](int32_t first_entry, const uint8_t* triples, int32_t count) {
                           for (int32_t i = 0; i < count; ++i) {
                               // Every colour gets its own index write; the DAC's auto-increment
                               // is not relied on.
                               port_write(VGA_DAC_WRITE_INDEX, static_cast<uint8_t>(first_entry + i));
                               port_write(VGA_DAC_DATA, triples[3 * i]);
                               port_write(VGA_DAC_DATA, triples[3 * i + 1]);
                               port_write(VGA_DAC_DATA, triples[3 * i + 2]);
                           }
                       });
}

void colors_to_map(const uint8_t* payload, int32_t payload_bytes, uint8_t* color_map, ColorLevels levels) {
    if (levels == COLOR_LEVELS_AS_STORED) {
        walk_color_packets(
            payload, payload_bytes, [color_map](int32_t first_entry, const uint8_t* triples, int32_t count) {
                copy_bytes(triples, color_map + 3 * first_entry, static_cast<uint16_t>(3 * count));
            });
        return;
    }
    uint8_t (*const convert)(uint8_t) = levels == COLOR_LEVELS_WIDEN ? widen_level : narrow_level;
    walk_color_packets(payload, payload_bytes,
                       [=](int32_t first_entry, const uint8_t* triples, int32_t count) {
                           uint8_t* out = color_map + 3 * first_entry;
                           for (int32_t i = 0; i < 3 * count; ++i) out[i] = convert(triples[i]);
                       });
}
