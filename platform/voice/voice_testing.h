// SPDX-License-Identifier: MIT
// For tests and measurements only: settings and readings of the voice
// driver. The player never includes this; its settings stay at their
// defaults there.
#pragma once
#include <cstdint>

#include "voc/voc_edges.h"

struct VoiceDriverSeams {
    uint32_t device_rate_hz = 44100;  // asked of the device; it may give another
    int32_t buffer_bytes_max = -1;    // voice_init fails for a larger buffer; -1 no limit
    bool deaf_device = false;         // the IRQ scan does not hear the device's callbacks
    // The device stops asking for sound (as a stopped server) once this many
    // frames have been handed to it.
    uint64_t stall_after_frames = ~uint64_t{0};
};
VoiceDriverSeams& voice_driver_seams();

// Steady-clock times in nanoseconds of the last voice_start_file, of the
// first callback that handed sound to the device and of the one that
// handed the last sample (0 while not yet); the device's rate and buffer,
// and the callbacks that found too little sound ready (underruns).
struct VoiceDriverTimes {
    int64_t start_ns;
    int64_t first_sound_ns;
    int64_t last_sample_ns;
    uint64_t frames_handed;
    uint32_t device_rate_hz;
    uint32_t device_frames;
    uint64_t underruns;
};
VoiceDriverTimes voice_driver_times();
// The voice rises from the middle to its first frame over this long before
// the decoded sound itself: rate_hz * VOICE_START_RAMP_MS / 1000 frames.
constexpr uint32_t VOICE_START_RAMP_MS = VOC_RISE_MS;
int64_t voice_clock_ns();
