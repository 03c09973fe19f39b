// SPDX-License-Identifier: MIT
// The little of the PC that the decoders link against, for the web build and
// for libtrelk. Both decode onto pictures of their own without colour upload
// and hand them on, so the display memory stays unused and the DAC and
// retrace have nothing to do.
#include "pcsvc/pc_video.h"

uint8_t vga_memory[VGA_MEMORY_BYTES];

void port_write(uint16_t, uint8_t) {}

uint8_t port_read(uint16_t) {
    return 0;
}

void wait_retrace_start() {}

void wait_retrace_end() {}
