// SPDX-License-Identifier: MIT
// Video mode, display memory, the VGA's palette (DAC) ports and its retrace,
// as the animation library sees them. Two machines carry them out: the
// stand-in PC (platform/pc.cpp) and, for the decoders alone, the web page
// (web/web_pc.cpp, which libtrelk takes too).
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

uint16_t video_get_mode();
void video_set_mode(uint16_t mode);

void palette_set_range(uint16_t first_index, uint16_t count, const uint8_t* triples);
void wait_retrace_start();
void wait_retrace_end();
