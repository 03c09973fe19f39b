// SPDX-License-Identifier: MIT
// The voice driver's clock, and the settings and readings that tests and
// measurements use.
#include "platform/voice/voice_testing.h"

#include <chrono>

#include "platform/voice/detail/voice_device.h"
#include "platform/voice/detail/voice_driver_state.h"

namespace {

VoiceDriverSeams seams;

}  // namespace

int64_t voice_clock_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

VoiceDriverSeams& voice_driver_seams() {
    return seams;
}

VoiceDriverTimes voice_driver_times() {
    const VoiceDriver& driver = voice_driver;
    return {driver.start_ns.load(),      driver.first_sound_ns.load(), driver.last_sample_ns.load(),
            driver.frames_handed.load(), voice_device_rate_hz(),       voice_device_frames(),
            driver.underruns.load()};
}
