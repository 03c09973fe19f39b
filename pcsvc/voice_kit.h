// SPDX-License-Identifier: MIT
// The Sound Blaster voice kit as the player calls it: card detection, the
// interrupt scan and the voice-from-disk driver.
#pragma once
#include <atomic>
#include <cstdint>

#include "pcsvc/file_services.h"

extern uint16_t sb_base_port;
extern uint16_t sb_irq;
// Written only by the voice side: 0xFFFF when output starts, a marker's value
// when the audio reaches it, 0 when output ends, is stopped or fails.
extern std::atomic<uint16_t> voice_status;

enum : uint16_t { SB_FOUND_CMS = 1, SB_FOUND_FM = 2, SB_FOUND_DSP = 4 };

// Driver error codes.
enum : uint16_t {
    VOICE_ERR_NO_MEMORY = 1,
    VOICE_ERR_BUSY = 2,
    VOICE_ERR_READ = 3,
    VOICE_ERR_WRITE = 4,
    VOICE_ERR_SEEK = 5,
    VOICE_ERR_DISK_FULL = 6,
    VOICE_ERR_HEADER = 7,
};

uint16_t sb_detect_card();
uint16_t sb_find_irq();
// Buffer of n x 4 KB (0 counts as 8, above 32 as 32). 0 or a driver error.
uint16_t voice_init(uint16_t buffer_units);
uint16_t voice_set_speaker(uint16_t on);
// Plays the file from where the handle stands, read through the driver's own
// duplicate of it, so the caller may close its handle at any time.
uint16_t voice_start_file(FileHandle handle);
void voice_terminate();
uint16_t voice_driver_error();
uint16_t voice_dos_error();
