// SPDX-License-Identifier: MIT
// Video mode, VGA palette and retrace, the fine clock and the keyboard, as the
// animation library sees them. The stand-in PC carries them out, all in
// platform/pc.cpp.
#pragma once
#include <cstdint>

constexpr uint16_t VIDEO_MODE_TEXT = 0x03;
constexpr uint16_t VIDEO_MODE_13H = 0x13;

constexpr uint16_t VGA_DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t VGA_DAC_DATA = 0x3C9;
constexpr uint16_t VGA_INPUT_STATUS = 0x3DA;
constexpr uint8_t VGA_STATUS_RETRACE = 0x08;

// Mode 13h display memory: 320 x 200 bytes, lines of 320, top line first.
constexpr int32_t VGA_MEMORY_BYTES = 64000;
extern uint8_t vga_memory[VGA_MEMORY_BYTES];

// I/O port model: writes to the DAC ports, reads of the input status port.
void port_write(uint16_t port, uint8_t value);
uint8_t port_read(uint16_t port);

// Clock units are 1/256 of a BIOS tick (65,536 / 1,193,182 s): about 4,661
// per second. Never negative, never steps back.
void clock_start();
int32_t clock_read();

uint16_t video_get_mode();
void video_set_mode(uint16_t mode);

void palette_set_range(uint16_t first_index, uint16_t count, const uint8_t* triples);
void wait_retrace_start();
void wait_retrace_end();

// Key codes: scan code in the high byte, character in the low byte. Keys
// come from the mode 13h window: in text mode none arrive, and key_read,
// which waits for one, would wait for ever.
uint16_t key_read();
uint16_t key_peek();
uint16_t key_shift_state();

// The wait of a loop that polls the clock towards a deadline `units_left`
// clock units after its latest clock_read. Gives the processor up until the
// deadline, or earlier when the loop has something to look at: the voice
// status changed, a window event came, or a retrace is due to show a new
// picture. The loop then polls again, so it must call this again while the
// deadline has not come.
void clock_yield(int32_t units_left);
