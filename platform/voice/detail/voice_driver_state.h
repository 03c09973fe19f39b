// SPDX-License-Identifier: MIT
// The voice driver's playing state, shared by its parts: the kit API starts
// and stops a voice, the feeder thread fills the rings, the output side
// empties them in the device's callback. Status writes happen in the
// callback, or with the callback locked out (start, stop, a stalled
// device), always through voice_set_status.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/voice/detail/voice_file.h"
#include "platform/voice/voice_ring.h"
#include "voc/voc_card_filter.h"
#include "voc/voc_format.h"

// Sound decoded ahead of the device before output begins and kept ready.
constexpr uint32_t LEAD_MS = 200;
// After the last sample the device plays this many buffers of silence
// before the status falls, so that the last sample has left the server.
constexpr uint32_t END_BUFFERS = 3;
constexpr uint64_t NO_END = ~uint64_t{0};
constexpr size_t RING_FRAMES = 32768;
constexpr size_t MARKER_SLOTS = 256;

struct VoiceFrame {
    int16_t left;
    int16_t right;
};

struct VoiceMarker {
    uint64_t frame;  // output frames handed before the marker is reached
    uint16_t value;
};

struct VoiceDriver {
    bool initialized = false;
    std::unique_ptr<uint8_t[]> buffer;
    int32_t buffer_bytes = 0;
    std::thread producer;
    VoiceFile file{0, 0, 0, 0};
    VocHeader header{};
    VocCardFilter card = VOC_CARD_NONE;

    std::atomic<bool> stop_producer{false};
    std::atomic<bool> output_active{false};
    // Output has begun: until the ring holds LEAD_MS of sound (or all there
    // is) the device gets silence, so that the feeder's start never splits
    // the sound with a gap.
    std::atomic<bool> primed{false};
    std::atomic<bool> source_failed{false};
    std::atomic<bool> stalled{false};  // the device stopped asking while a voice played
    std::atomic<bool> speaker_on{true};
    std::atomic<uint64_t> end_frame{NO_END};
    std::atomic<uint64_t> frames_handed{0};
    uint64_t tail_frames_left = 0;  // callback only: silence still to play after the end
    bool ending = false;            // callback only
    // The driver error in the high half, its DOS error in the low half: one
    // store keeps the two in step when the decoding thread fails.
    std::atomic<uint32_t> errors{0};
    std::atomic<int64_t> start_ns{0};
    std::atomic<int64_t> first_sound_ns{0};
    std::atomic<int64_t> last_sample_ns{0};
    std::atomic<uint64_t> underruns{0};
    VoiceFrame last_frame{0, 0};  // callback only
    VoiceRing<VoiceFrame, RING_FRAMES> frames;
    VoiceRing<VoiceMarker, MARKER_SLOTS> markers;
};

extern VoiceDriver voice_driver;

// Every store of the status word goes through here.
void voice_set_status(uint16_t value);
void voice_set_error(uint16_t error, uint16_t dos);
