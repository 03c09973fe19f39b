// Settings and readings of the voice driver for tests and measurements. The
// player leaves the settings at their defaults.
#pragma once
#include <cstdint>

struct VoiceDriverSeams {
    uint32_t device_rate_hz = 44100;  // asked of the device; it may give another
    int32_t buffer_bytes_max = -1;    // voice_init fails for a larger buffer; -1 no limit
    bool deaf_device = false;         // the IRQ scan does not hear the device's callbacks
};
VoiceDriverSeams& voice_driver_seams();

// Steady-clock times in nanoseconds of the last voice_start_file, of the
// first callback that handed sound to the device and of the one that
// handed the last sample (0 while not yet), and the device's rate.
struct VoiceDriverTimes {
    int64_t start_ns;
    int64_t first_sound_ns;
    int64_t last_sample_ns;
    uint64_t frames_handed;
    uint32_t device_rate_hz;
};
VoiceDriverTimes voice_driver_times();
int64_t voice_clock_ns();
