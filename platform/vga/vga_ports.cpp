#include <cstring>

#include "pcsvc/video_timer.h"
#include "platform/clock/emulated_time.h"
#include "platform/vga/vga.h"

uint8_t vga_memory[VGA_MEMORY_BYTES];

namespace {

uint8_t dac[VGA_DAC_ENTRIES * 3];
uint32_t dac_changes = 0;
uint8_t write_index = 0;
uint8_t write_component = 0;
uint8_t read_index = 0;
uint8_t read_component = 0;

// Reads of ports nobody answers see the floating bus.
constexpr uint8_t UNDRIVEN_PORT = 0xFF;

}  // namespace

const uint8_t* vga_dac() {
    return dac;
}

uint32_t vga_dac_changes() {
    return dac_changes;
}

void vga_reset() {
    std::memset(vga_memory, 0, sizeof vga_memory);
    std::memset(dac, 0, sizeof dac);
    ++dac_changes;
    write_index = write_component = read_index = read_component = 0;
}

void port_write(uint16_t port, uint8_t value) {
    switch (port) {
        case VGA_DAC_WRITE_INDEX:
            write_index = value;
            write_component = 0;
            break;
        case VGA_DAC_READ_INDEX:
            read_index = value;
            read_component = 0;
            break;
        case VGA_DAC_DATA: {
            uint8_t& level = dac[write_index * 3 + write_component];
            const uint8_t new_level = value & 0x3F;
            if (level != new_level) {
                level = new_level;
                ++dac_changes;
            }
            if (++write_component == 3) {
                write_component = 0;
                ++write_index;
            }
            break;
        }
        default:
            break;
    }
}

uint8_t port_read(uint16_t port) {
    switch (port) {
        case VGA_INPUT_STATUS:
            return vga_in_retrace(clock_cycles_now()) ? VGA_STATUS_RETRACE : 0;
        case VGA_DAC_WRITE_INDEX:
            return write_index;
        case VGA_DAC_DATA: {
            const uint8_t level = dac[read_index * 3 + read_component];
            if (++read_component == 3) {
                read_component = 0;
                ++read_index;
            }
            return level;
        }
        default:
            return UNDRIVEN_PORT;
    }
}

void palette_set_range(uint16_t first_index, uint16_t count, const uint8_t* triples) {
    // The DAC has 256 entries: more than that would only overwrite the first
    // ones again, so at most 256 triples are read.
    const int32_t colours = count < VGA_DAC_ENTRIES ? count : VGA_DAC_ENTRIES;
    auto index = static_cast<uint8_t>(first_index);
    for (int32_t i = 0; i < colours; ++i) {
        port_write(VGA_DAC_WRITE_INDEX, index++);
        port_write(VGA_DAC_DATA, triples[3 * i]);
        port_write(VGA_DAC_DATA, triples[3 * i + 1]);
        port_write(VGA_DAC_DATA, triples[3 * i + 2]);
    }
}

void vga_render_xrgb(uint32_t* pixels) {
    uint32_t colours[VGA_DAC_ENTRIES];
    for (int32_t i = 0; i < VGA_DAC_ENTRIES; ++i) {
        colours[i] = uint32_t{vga_expand_level(dac[3 * i])} << 16 |
                     uint32_t{vga_expand_level(dac[3 * i + 1])} << 8 | vga_expand_level(dac[3 * i + 2]);
    }
    for (int32_t i = 0; i < VGA_MEMORY_BYTES; ++i) pixels[i] = colours[vga_memory[i]];
}
