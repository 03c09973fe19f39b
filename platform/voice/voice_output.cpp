// SPDX-License-Identifier: MIT
// The output side of the voice driver, run in the device's callback: it
// only copies ready frames out of the ring, stops at each marker's place to
// show the marker in voice_status, holds or lowers the level when there is
// no sound, lets the status fall after the voice's end, and wakes the
// feeder after each buffer.
#include "platform/voice/detail/voice_output.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pcsvc/voice_kit.h"
#include "platform/pc.h"
#include "platform/voice/detail/voice_device.h"
#include "platform/voice/detail/voice_driver_state.h"
#include "platform/voice/voice_testing.h"
#include "voc/voc_edges.h"

namespace {

VoiceDriver& driver = voice_driver;

size_t frames_for_ms(uint32_t ms) {
    return static_cast<size_t>(voice_device_rate_hz()) * ms / 1000;
}

// Markers whose place the output has reached.
void reach_markers() {
    while (driver.markers.filled() > 0 && driver.markers.front().frame <= driver.frames_handed.load()) {
        VoiceMarker marker;
        driver.markers.pop(&marker, 1);
        voice_set_status(marker.value);
    }
}

// Hands ready frames to the device, stopping at each marker's place.
int32_t hand_frames(VoiceFrame* out, int32_t wanted) {
    int32_t handed = 0;
    while (handed < wanted) {
        reach_markers();
        uint64_t limit = static_cast<uint64_t>(wanted - handed);
        if (driver.markers.filled() > 0) {
            // A marker that arrived since reach_markers may stand right here.
            const uint64_t until = driver.markers.front().frame - driver.frames_handed.load();
            if (until == 0) continue;
            limit = std::min(limit, until);
        }
        const size_t got = driver.frames.pop(out + handed, static_cast<size_t>(limit));
        if (got == 0) break;
        handed += static_cast<int32_t>(got);
        driver.frames_handed.fetch_add(got);
    }
    return handed;
}

}  // namespace

void voice_set_status(uint16_t value) {
    voice_status.store(value);
    // The play loop sleeps until something changes; this is such a change.
    pc_wake();
}

void voice_output_end() {
    voice_device_lock();
    driver.output_active.store(false);
    driver.ending = false;
    voice_set_status(0);
    voice_device_unlock();
}

void voice_output_fill(uint8_t* stream, int32_t bytes) {
    auto* out = reinterpret_cast<VoiceFrame*>(stream);
    const int32_t wanted = bytes / static_cast<int32_t>(sizeof(VoiceFrame));
    int32_t handed = 0;
    // A failed read ends the voice where it stands; no marker after it shows.
    if (driver.output_active.load() && !driver.ending && driver.source_failed.load()) {
        driver.output_active.store(false);
        voice_set_status(0);
    }
    if (driver.output_active.load() && !driver.ending) {
        // Primed too when the feeder cannot go on: at the end, or with the
        // marker ring full.
        if (!driver.primed.load() &&
            (driver.frames.filled() >= frames_for_ms(LEAD_MS) || driver.end_frame.load() != NO_END ||
             driver.markers.filled() == MARKER_SLOTS)) {
            driver.primed.store(true);
        }
        if (driver.primed.load()) {
            handed = hand_frames(out, wanted);
            if (handed < wanted && driver.frames_handed.load() != driver.end_frame.load())
                driver.underruns.fetch_add(1);
        }
        if (handed > 0) {
            driver.last_frame = out[handed - 1];
            if (driver.first_sound_ns.load() == 0) driver.first_sound_ns.store(voice_clock_ns());
        }
        reach_markers();
        if (driver.frames_handed.load() == driver.end_frame.load()) {
            driver.ending = true;
            driver.tail_frames_left = static_cast<uint64_t>(END_BUFFERS) * static_cast<uint64_t>(wanted);
            driver.last_sample_ns.store(voice_clock_ns());
        }
    } else if (driver.ending) {
        // The whole voice has been handed over; the status falls once the
        // silence after it has been asked for too.
        const uint64_t played = std::min<uint64_t>(driver.tail_frames_left, static_cast<uint64_t>(wanted));
        driver.tail_frames_left -= played;
        if (driver.tail_frames_left == 0) {
            driver.ending = false;
            driver.output_active.store(false);
            voice_set_status(0);
        }
    }
    if (driver.output_active.load()) voice_device_wake();
    // A silent speaker gives nothing. While a voice runs, a wait for sound
    // holds the last level; after its end or a stop the level falls to the
    // middle within a few milliseconds, without a click.
    if (!driver.speaker_on.load()) {
        for (int32_t i = 0; i < wanted; ++i) out[i] = VoiceFrame{0, 0};
        return;
    }
    const bool holding = driver.output_active.load() && !driver.ending;
    for (int32_t i = handed; i < wanted; ++i) {
        if (!holding)
            driver.last_frame = {voc_fall_step(driver.last_frame.left),
                                 voc_fall_step(driver.last_frame.right)};
        out[i] = driver.last_frame;
    }
}
