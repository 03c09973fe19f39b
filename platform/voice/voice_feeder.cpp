// SPDX-License-Identifier: MIT
// The voice driver's feeder thread: it reads and decodes the voice file
// through the driver's buffer and resamples it into the frame ring, keeping
// at least LEAD_MS of sound ready, and queues each marker at the output
// frame where it stands. It stays until the device has played the voice
// out, and ends it if the device stops asking. The sound itself comes from
// the voice renderer, in the second half of this file.
#include "platform/voice/detail/voice_feeder.h"

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/voice/detail/voice_device.h"
#include "platform/voice/detail/voice_driver_state.h"
#include "platform/voice/detail/voice_file.h"
#include "platform/voice/detail/voice_output.h"
#include "platform/voice/voice_testing.h"
#include "voc/voc_render.h"

namespace {

// Longest a feeder waits for the device before it looks again.
constexpr long FEEDER_WAIT_MS = 100;
// A device that stops asking for sound (its server stopped or suspended)
// must not hold the voice forever: by the time the sound queued so far and
// the silence after it would have played from the start, plus a fiftieth
// of that for a slow device clock and this margin, it has asked for all of
// it, or the voice ends there.
constexpr int64_t STALL_MARGIN_NS = 1000000000;

VoiceDriver& driver = voice_driver;

// Waits for the device to take something, or for a stop.
void feeder_wait() {
    voice_device_wait(FEEDER_WAIT_MS);
}

// Whether the device has fallen so far behind the sound that it has
// stopped asking for it.
bool device_stalled() {
    const uint64_t queued = driver.frames.pushed() + uint64_t{END_BUFFERS} * voice_device_frames();
    const uint64_t rate = voice_device_rate_hz();
    const auto length_ns =
        static_cast<int64_t>(queued / rate * 1000000000 + queued % rate * 1000000000 / rate);
    return voice_clock_ns() - driver.start_ns.load() > length_ns + length_ns / 50 + STALL_MARGIN_NS;
}

// False when told to stop, or when the device stopped asking.
bool feeder_may_go_on() {
    if (driver.stop_producer.load()) return false;
    if (!device_stalled()) return true;
    driver.stalled.store(true);
    return false;
}

// Waits for ring room; false when the feeder is to end.
bool push_frames(const int16_t* samples, int32_t count) {
    const auto* frames = reinterpret_cast<const VoiceFrame*>(samples);
    size_t done = 0;
    while (done < static_cast<size_t>(count)) {
        if (!feeder_may_go_on()) return false;
        done += driver.frames.push(frames + done, static_cast<size_t>(count) - done);
        if (done < static_cast<size_t>(count)) feeder_wait();
    }
    return true;
}

// What the feeder has queued. Markers wait in `held` until the sound up to
// their place is in the ring, so the device always reaches the ones in the
// marker ring. Markers at one place fold into the last of them (all the
// output would show), and when more are waiting than `held` keeps, the
// newest replaces the one before it.
struct Production {
    uint64_t produced = 0;
    VoiceMarker held[MARKER_SLOTS];
    size_t held_count = 0;
};

bool push_marker(const VoiceMarker& marker) {
    while (driver.markers.push(&marker, 1) == 0) {
        if (!feeder_may_go_on()) return false;
        feeder_wait();
    }
    return true;
}

// Moves markers whose place is queued (all of them with `all`) to the ring.
bool release_markers(Production& production, bool all) {
    size_t released = 0;
    while (released < production.held_count &&
           (all || production.held[released].frame < production.produced)) {
        if (!push_marker(production.held[released])) return false;
        ++released;
    }
    for (size_t i = released; i < production.held_count; ++i)
        production.held[i - released] = production.held[i];
    production.held_count -= released;
    return true;
}

void queue_marker(Production& production, uint64_t frame, uint16_t value) {
    if (production.held_count > 0) {
        VoiceMarker& last = production.held[production.held_count - 1];
        if (last.frame == frame || production.held_count == MARKER_SLOTS) {
            last = VoiceMarker{frame, value};
            return;
        }
    }
    production.held[production.held_count++] = VoiceMarker{frame, value};
}

// The sound itself: the voice renderer's frames and markers into the rings.

constexpr int32_t RENDERED_FRAMES = 1024;

bool queue_frames(Production& production, const int16_t* samples, int32_t count) {
    if (count == 0) return true;
    if (!push_frames(samples, count)) return false;
    production.produced += static_cast<uint64_t>(count);
    return release_markers(production, false);
}

void produce_into(VocRenderer& renderer, Production& production) {
    voc_render_begin(renderer, VocSource{voice_file_read_at, &driver.file}, driver.buffer.get(),
                     driver.buffer_bytes, driver.header.data_offset,
                     VocRenderOptions{voice_device_rate_hz(), driver.card, false, true, false});
    int16_t out[2 * RENDERED_FRAMES];
    VocMarkerAt markers[MARKER_SLOTS];
    for (;;) {
        const VocRenderStep step = voc_render_next(renderer, out, RENDERED_FRAMES, markers, MARKER_SLOTS);
        for (int32_t i = 0; i < step.markers; ++i)
            queue_marker(production, markers[i].frame, markers[i].value);
        if (!queue_frames(production, out, step.frames)) return;
        if (step.state == VOC_RENDER_FAILED) {
            voice_set_error(driver.file.error, driver.file.dos_error);
            driver.source_failed.store(true);
            return;
        }
        if (step.state == VOC_RENDER_ENDED) {
            if (release_markers(production, true)) driver.end_frame.store(production.produced);
            return;
        }
    }
}

}  // namespace

void voice_feeder_run() {
    voice_raise_thread_priority(1);
    auto renderer = std::make_unique<VocRenderer>();
    auto production = std::make_unique<Production>();
    produce_into(*renderer, *production);
    voc_render_finish(*renderer);
    // The device plays out what is queued; if it stops asking, the voice
    // ends all the same.
    while (driver.output_active.load() && feeder_may_go_on()) feeder_wait();
    if (driver.stalled.load()) voice_output_end();
}
