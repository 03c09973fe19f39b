// SPDX-License-Identifier: MIT
// The voice driver's feeder thread: it reads and decodes the voice file
// through the driver's buffer and resamples it into the frame ring, keeping
// at least LEAD_MS of sound ready, and queues each marker at the output
// frame where it stands. It stays until the device has played the voice
// out, and ends it if the device stops asking. Its use of the VOC stream,
// the resampler and the start's rise is the second half of this file.
#include "platform/voice/detail/voice_feeder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/voice/detail/voice_device.h"
#include "platform/voice/detail/voice_driver_state.h"
#include "platform/voice/detail/voice_file.h"
#include "platform/voice/detail/voice_output.h"
#include "platform/voice/voice_testing.h"
#include "voc/voc_edges.h"
#include "voc/voc_resample.h"
#include "voc/voc_stream.h"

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
    bool started = false;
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

// The sound itself: the VOC stream's pieces through the resampler, after
// the start's rise, into the rings.

// The rise from the middle to the first frame: a raised cosine, so the
// voice starts without a step.
bool queue_start_ramp(Production& production, const int16_t* first) {
    const int32_t count = voc_rise_frames(voice_device_rate_hz());
    std::vector<int16_t> ramp(2 * static_cast<size_t>(count));
    voc_rise(first, count, ramp.data());
    if (!push_frames(ramp.data(), count)) return false;
    production.produced += static_cast<uint64_t>(count);
    return true;
}

bool queue_frames(Production& production, const int16_t* samples, int32_t count) {
    if (count == 0) return true;
    if (!production.started) {
        production.started = true;
        if (!queue_start_ramp(production, samples)) return false;
    }
    if (!push_frames(samples, count)) return false;
    production.produced += static_cast<uint64_t>(count);
    return release_markers(production, false);
}

constexpr int32_t DECODE_SAMPLES = 4096;
constexpr int32_t RESAMPLED_FRAMES = 1024;

// Resamples input frames (null: silence holding the last level) into the ring.
bool feed(VocResampler& resampler, const int16_t* in, int32_t frames, uint8_t channels, VocRate rate,
          Production& production) {
    int16_t out[2 * RESAMPLED_FRAMES];
    while (frames > 0) {
        int32_t consumed = 0;
        const int32_t written =
            voc_resample(resampler, in, frames, channels, rate, out, RESAMPLED_FRAMES, consumed);
        if (!queue_frames(production, out, written)) return false;
        frames -= consumed;
        if (in != nullptr) in += consumed * channels;
        if (consumed == 0 && written == 0) return true;  // an unusable rate
    }
    return true;
}

// The rest of the sound once the file's data has ended.
bool feed_end(VocResampler& resampler, Production& production) {
    int16_t out[2 * RESAMPLED_FRAMES];
    int32_t written = 0;
    do {
        written = voc_resample_finish(resampler, out, RESAMPLED_FRAMES);
        if (!queue_frames(production, out, written)) return false;
    } while (written == RESAMPLED_FRAMES);
    if (!release_markers(production, true)) return false;
    driver.end_frame.store(production.produced);
    return true;
}

void produce_into(VocResampler& resampler, Production& production) {
    VocStream stream;
    voc_stream_begin(stream, VocSource{voice_file_read_at, &driver.file}, driver.buffer.get(),
                     driver.buffer_bytes, driver.header.data_offset, false);
    int16_t samples[DECODE_SAMPLES];
    for (;;) {
        VocPiece piece;
        switch (voc_stream_next(stream, samples, DECODE_SAMPLES, piece)) {
            case VOC_PIECE_SOUND:
                if (!feed(resampler, samples, piece.frames, piece.channels, piece.rate, production)) return;
                break;
            case VOC_PIECE_SILENCE:
                if (!feed(resampler, nullptr, piece.frames, 1, piece.rate, production)) return;
                break;
            case VOC_PIECE_MARKER:
                queue_marker(
                    production,
                    production.produced + static_cast<uint64_t>(voc_resample_pending(resampler)) +
                        (production.started ? 0
                                            : static_cast<uint64_t>(voc_rise_frames(voice_device_rate_hz()))),
                    piece.marker);
                break;
            case VOC_PIECE_FAILED:
                voice_set_error(driver.file.error, driver.file.dos_error);
                driver.source_failed.store(true);
                return;
            case VOC_PIECE_END:
                feed_end(resampler, production);
                return;
        }
    }
}

}  // namespace

void voice_feeder_run() {
    voice_raise_thread_priority(1);
    auto resampler = std::make_unique<VocResampler>();
    voc_resample_begin(*resampler, voice_device_rate_hz(), driver.card);
    auto production = std::make_unique<Production>();
    produce_into(*resampler, *production);
    voc_resample_end(*resampler);
    // The device plays out what is queued; if it stops asking, the voice
    // ends all the same.
    while (driver.output_active.load() && feeder_may_go_on()) feeder_wait();
    if (driver.stalled.load()) voice_output_end();
}
