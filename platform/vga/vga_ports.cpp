// SPDX-License-Identifier: MIT
#include <cstring>

#include "pcsvc/dac_level.h"
#include "pcsvc/pc_video.h"
#include "platform/vga/vga.h"

// Mode 13h display memory, at a fixed place as A000:0000 is on the PC.
uint8_t vga_memory[VGA_MEMORY_BYTES];

namespace {

// The DAC and where its port sequences stand.
struct VgaState {
    uint8_t dac[VGA_DAC_BYTES];
    uint32_t dac_changes;
    uint8_t write_index;
    uint8_t write_component;
    uint8_t read_index;
    uint8_t read_component;
};
VgaState vga;

// Reads of ports nobody answers see the floating bus.
constexpr uint8_t UNDRIVEN_PORT = 0xFF;

}  // namespace

const uint8_t* vga_dac() {
    return vga.dac;
}

uint32_t vga_dac_changes() {
    return vga.dac_changes;
}

void vga_reset() {
    std::memset(vga_memory, 0, sizeof vga_memory);
    // The change count goes on counting, so that a display that looked
    // before the reset sees the colours moved.
    vga = VgaState{{}, vga.dac_changes + 1, 0, 0, 0, 0};
}

void vga_port_write(uint16_t port, uint8_t value) {
    switch (port) {
        case VGA_DAC_WRITE_INDEX:
            vga.write_index = value;
            vga.write_component = 0;
            break;
        case VGA_DAC_READ_INDEX:
            vga.read_index = value;
            vga.read_component = 0;
            break;
        case VGA_DAC_DATA: {
            uint8_t& level = vga.dac[vga.write_index * 3 + vga.write_component];
            const uint8_t new_level = value & 0x3F;
            if (level != new_level) {
                level = new_level;
                ++vga.dac_changes;
            }
            if (++vga.write_component == 3) {
                vga.write_component = 0;
                ++vga.write_index;
            }
            break;
        }
        default:
            break;
    }
}

uint8_t vga_port_read(uint16_t port, int64_t cycles) {
    switch (port) {
        case VGA_INPUT_STATUS:
            return vga_in_retrace(cycles) ? VGA_STATUS_RETRACE : 0;
        case VGA_DAC_WRITE_INDEX:
            return vga.write_index;
        case VGA_DAC_DATA: {
            const uint8_t level = vga.dac[vga.read_index * 3 + vga.read_component];
            if (++vga.read_component == 3) {
                vga.read_component = 0;
                ++vga.read_index;
            }
            return level;
        }
        default:
            return UNDRIVEN_PORT;
    }
}

void vga_colours_xrgb(const uint8_t* dac, uint32_t* colours) {
    for (int32_t i = 0; i < VGA_DAC_ENTRIES; ++i) {
        colours[i] = uint32_t{dac_level_8bit(dac[3 * i])} << 16 |
                     uint32_t{dac_level_8bit(dac[3 * i + 1])} << 8 | dac_level_8bit(dac[3 * i + 2]);
    }
}
