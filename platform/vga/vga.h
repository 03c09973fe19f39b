// SPDX-License-Identifier: MIT
// The emulated VGA in mode 13h: display memory (vga_memory in
// pcsvc/pc_video.h), the 256-entry DAC behind its ports, and the timing of
// vertical retrace. It keeps no time of its own: whoever reads the input
// status port says what time it is.
#pragma once
#include <cstdint>

// The colour registers. A colour is loaded by writing its index to 3C8h and
// then red, green and blue to 3C9h; after the third the index moves on by
// itself (wrapping at 256). 3C7h sets the index for reading 3C9h the same way.
// Levels are 6 bits: the top two bits of a written byte are dropped.
constexpr int32_t VGA_DAC_ENTRIES = 256;
constexpr int32_t VGA_DAC_BYTES = VGA_DAC_ENTRIES * 3;
constexpr uint16_t VGA_DAC_READ_INDEX = 0x3C7;

void vga_port_write(uint16_t port, uint8_t value);
// `cycles` is the time of the read, for the input status port's retrace bit.
uint8_t vga_port_read(uint16_t port, int64_t cycles);

// 768 bytes, red, green and blue of entry i at 3 * i.
const uint8_t* vga_dac();
// Counts every change of a DAC entry, so that a display can tell whether the
// colours moved since it last looked.
uint32_t vga_dac_changes();
// Zero memory, black DAC, port sequences at their start.
void vga_reset();

// The 256 colours of a 768-byte DAC as pixels of 0x00RRGGBB, through which
// display memory is shown.
void vga_colours_xrgb(const uint8_t* dac, uint32_t* colours);

// Mode 13h scans 449 lines at 31.469 kHz: 70.086 refreshes a second. The
// vertical retrace pulse is 2 of those lines. Times are in cycles of the
// 1,193,182 Hz timer clock; retrace n starts at vga_retrace_start(n), with
// retrace 0 at time 0.
constexpr int64_t VGA_REFRESH_MILLIHZ = 70086;
constexpr int64_t VGA_RETRACE_CYCLES = 76;

int64_t vga_retrace_start(int64_t n);
// The number of the last retrace that has started at or before `cycles`.
int64_t vga_retrace_number(int64_t cycles);
bool vga_in_retrace(int64_t cycles);
// The start of the first retrace after `cycles`.
int64_t vga_next_retrace(int64_t cycles);
