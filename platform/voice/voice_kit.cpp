// The voice-from-disk driver: a thread reads and decodes the file through the
// driver's buffer into a ring, SDL's audio callback plays the ring and keeps
// voice_status. Status writes happen in the callback, or with the callback
// locked out (start and stop).
#include <SDL.h>

#include <chrono>
#include <memory>
#include <new>
#include <thread>

#include "voc/voc_resample.h"
#include "voc/voc_stream.h"
#include "platform/voice/voice_dos_error.h"
#include "platform/voice/voice_driver.h"
#include "platform/voice/voice_driver_seams.h"
#include "platform/voice/voice_file.h"
#include "platform/voice/voice_ring.h"
#include "pcsvc/voice_kit.h"
#include "platform/pc.h"

uint16_t sb_base_port = 0x220;
uint16_t sb_irq = 0;
std::atomic<uint16_t> voice_status{0};

namespace {

constexpr int32_t BUFFER_UNIT_BYTES = 4096;
constexpr uint16_t STATUS_PLAYING = 0xFFFF;
// The device's buffer: about 12 ms at 44.1 kHz, so that the status falls
// close to when the last sample really leaves.
constexpr uint16_t DEVICE_FRAMES = 512;
constexpr uint64_t NO_END = ~uint64_t{0};
// Device buffers of sound decoded ahead before output begins.
constexpr size_t PRIMED_BUFFERS = 4;
constexpr size_t RING_FRAMES = 16384;
constexpr size_t MARKER_SLOTS = 256;

struct VoiceFrame {
    int16_t left;
    int16_t right;
};

struct VoiceMarker {
    uint64_t frame;  // output frames handed before the marker is reached
    uint16_t value;
};

struct Driver {
    bool initialized = false;
    std::unique_ptr<uint8_t[]> buffer;
    int32_t buffer_bytes = 0;
    SDL_AudioDeviceID device = 0;
    uint32_t device_rate_hz = 0;
    std::thread producer;
    VoiceFile file{-1, 0, 0, 0};
    VocHeader header{};

    std::atomic<bool> stop_producer{false};
    std::atomic<bool> output_active{false};
    // Output has begun: until the ring holds a few device buffers (or all
    // there is) the device gets silence, so that a decoding thread slow to
    // get going never splits the sound with a gap.
    std::atomic<bool> primed{false};
    std::atomic<bool> source_failed{false};
    std::atomic<bool> speaker_on{true};
    std::atomic<uint64_t> end_frame{NO_END};
    std::atomic<uint64_t> frames_handed{0};
    // The driver error in the high half, its DOS error in the low half: one
    // store keeps the two in step when the decoding thread fails.
    std::atomic<uint32_t> errors{0};
    std::atomic<int64_t> start_ns{0};
    std::atomic<int64_t> first_sound_ns{0};
    std::atomic<int64_t> last_sample_ns{0};
    VoiceFrame last_frame{0, 0};  // callback only
    VoiceRing<VoiceFrame, RING_FRAMES> frames;
    VoiceRing<VoiceMarker, MARKER_SLOTS> markers;
};

Driver driver;

void set_error(uint16_t error, uint16_t dos) { driver.errors.store(static_cast<uint32_t>(error) << 16 | dos); }

// Markers whose place the output has reached.
void reach_markers() {
    while (driver.markers.filled() > 0 && driver.markers.front().frame <= driver.frames_handed.load()) {
        VoiceMarker marker;
        driver.markers.pop(&marker, 1);
        voice_status.store(marker.value);
        pc_wake();
    }
}

// One step of the fall to the middle: full scale to 0 in 128 frames.
int16_t toward_middle(int16_t level) {
    constexpr int32_t STEP = 256;
    if (level > STEP) return static_cast<int16_t>(level - STEP);
    if (level < -STEP) return static_cast<int16_t>(level + STEP);
    return 0;
}

void SDLCALL audio_callback(void*, Uint8* stream, int length) {
    auto* out = reinterpret_cast<VoiceFrame*>(stream);
    const int32_t wanted = length / static_cast<int32_t>(sizeof(VoiceFrame));
    int32_t handed = 0;
    // A failed read ends the voice where it stands; no marker after it shows.
    if (driver.output_active.load() && driver.source_failed.load()) {
        driver.output_active.store(false);
        voice_status.store(0);
        pc_wake();
    }
    if (driver.output_active.load()) {
        // Primed too when the decoding thread cannot go on: at the end, or
        // with the marker ring full.
        const size_t lead = std::min(PRIMED_BUFFERS * static_cast<size_t>(wanted), RING_FRAMES / 2);
        if (!driver.primed.load() && (driver.frames.filled() >= lead || driver.end_frame.load() != NO_END ||
                                      driver.markers.filled() == MARKER_SLOTS)) {
            driver.primed.store(true);
        }
        while (driver.output_active.load() && driver.primed.load() && handed < wanted) {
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
        if (handed > 0) {
            driver.last_frame = out[handed - 1];
            if (driver.first_sound_ns.load() == 0) driver.first_sound_ns.store(voice_clock_ns());
        }
        reach_markers();
        if (driver.frames_handed.load() == driver.end_frame.load()) {
            driver.output_active.store(false);
            driver.last_sample_ns.store(voice_clock_ns());
            voice_status.store(0);
            pc_wake();
        }
    }
    // A silent speaker gives nothing. While a voice runs, a wait for sound
    // holds the last level; once it is over or stopped the level falls to
    // the middle within a few milliseconds, without a click.
    if (!driver.speaker_on.load()) {
        for (int32_t i = 0; i < wanted; ++i) out[i] = VoiceFrame{0, 0};
        return;
    }
    const bool holding = driver.output_active.load();
    for (int32_t i = handed; i < wanted; ++i) {
        if (!holding) driver.last_frame = {toward_middle(driver.last_frame.left), toward_middle(driver.last_frame.right)};
        out[i] = driver.last_frame;
    }
}

// Waits for ring room; false when told to stop.
bool push_frames(const int16_t* samples, int32_t count) {
    const auto* frames = reinterpret_cast<const VoiceFrame*>(samples);
    size_t done = 0;
    while (done < static_cast<size_t>(count)) {
        if (driver.stop_producer.load()) return false;
        done += driver.frames.push(frames + done, static_cast<size_t>(count) - done);
        if (done < static_cast<size_t>(count)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool push_marker(const VoiceMarker& marker) {
    while (driver.markers.push(&marker, 1) == 0) {
        if (driver.stop_producer.load()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What the decoding thread has queued. A marker is held back until sound
// after it is queued, so that markers at one place fold into the last of
// them (which is all the output would show) and any number in a row fit the
// marker ring.
struct Production {
    uint64_t produced = 0;
    bool holding_marker = false;
    VoiceMarker held{0, 0};
};

bool release_marker(Production& production) {
    if (!production.holding_marker) return true;
    production.holding_marker = false;
    return push_marker(production.held);
}

bool queue_marker(Production& production, uint64_t frame, uint16_t value) {
    if (production.holding_marker && production.held.frame != frame && !release_marker(production)) return false;
    production.held = VoiceMarker{frame, value};
    production.holding_marker = true;
    return true;
}

bool queue_frames(Production& production, const int16_t* samples, int32_t count) {
    if (count > 0 && !release_marker(production)) return false;
    if (!push_frames(samples, count)) return false;
    production.produced += static_cast<uint64_t>(count);
    return true;
}

constexpr int32_t DECODE_SAMPLES = 4096;
constexpr int32_t RESAMPLED_FRAMES = 1024;

// Resamples input frames (null: silence holding the last level) into the ring.
bool feed(VocResampler& resampler, const int16_t* in, int32_t frames, uint8_t channels, VocRate rate,
          Production& production) {
    int16_t out[2 * RESAMPLED_FRAMES];
    while (frames > 0) {
        int32_t consumed = 0;
        const int32_t written = voc_resample(resampler, in, frames, channels, rate, out, RESAMPLED_FRAMES, consumed);
        if (!queue_frames(production, out, written)) return false;
        frames -= consumed;
        if (in != nullptr) in += consumed * channels;
        if (consumed == 0 && written == 0) return true;  // an unusable rate
    }
    return true;
}

void produce() {
    VocStream stream;
    voc_stream_begin(stream, VocSource{voice_file_read_at, &driver.file}, driver.buffer.get(), driver.buffer_bytes,
                     driver.header.data_offset, false);
    VocResampler resampler;
    voc_resample_begin(resampler, driver.device_rate_hz);
    int16_t samples[DECODE_SAMPLES];
    Production production;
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
                if (!queue_marker(production,
                                  production.produced + static_cast<uint64_t>(voc_resample_pending(resampler)),
                                  piece.marker)) {
                    return;
                }
                break;
            case VOC_PIECE_FAILED:
                set_error(driver.file.error, driver.file.dos_error);
                driver.source_failed.store(true);
                return;
            case VOC_PIECE_END: {
                int16_t out[2 * RESAMPLED_FRAMES];
                int32_t written = 0;
                do {
                    written = voc_resample_finish(resampler, out, RESAMPLED_FRAMES);
                    if (!queue_frames(production, out, written)) return;
                } while (written == RESAMPLED_FRAMES);
                if (!release_marker(production)) return;
                driver.end_frame.store(production.produced);
                return;
            }
        }
    }
}

// Ends output and the producer; the device keeps running, silent.
void stop_all() {
    if (driver.device != 0) SDL_LockAudioDevice(driver.device);
    driver.output_active.store(false);
    voice_status.store(0);
    if (driver.device != 0) SDL_UnlockAudioDevice(driver.device);
    driver.stop_producer.store(true);
    if (driver.producer.joinable()) driver.producer.join();
    voice_file_close(driver.file);
}

bool open_device() {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(voice_driver_seams().device_rate_hz);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = DEVICE_FRAMES;
    want.callback = audio_callback;
    SDL_AudioSpec have{};
    driver.last_frame = VoiceFrame{0, 0};
    driver.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (driver.device == 0) return false;
    driver.device_rate_hz = static_cast<uint32_t>(have.freq);
    SDL_PauseAudioDevice(driver.device, 0);
    return true;
}

}  // namespace

int64_t voice_clock_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

VoiceDriverSeams& voice_driver_seams() {
    static VoiceDriverSeams seams;
    return seams;
}

VoiceDriverTimes voice_driver_times() {
    return {driver.start_ns.load(), driver.first_sound_ns.load(), driver.last_sample_ns.load(),
            driver.frames_handed.load(), driver.device_rate_hz};
}

uint16_t voice_init(uint16_t buffer_units) {
    if (driver.initialized) voice_terminate();
    const int32_t units = buffer_units == 0 ? 8 : std::min<int32_t>(buffer_units, 32);
    const int32_t bytes = units * BUFFER_UNIT_BYTES;
    const int32_t limit = voice_driver_seams().buffer_bytes_max;
    if (limit >= 0 && bytes > limit) {
        set_error(VOICE_ERR_NO_MEMORY, DOS_ERROR_NO_MEMORY);
        return VOICE_ERR_NO_MEMORY;
    }
    driver.buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
    // The device's own buffers count as the driver's memory too.
    if (driver.buffer == nullptr || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        driver.buffer.reset();
        set_error(VOICE_ERR_NO_MEMORY, DOS_ERROR_NO_MEMORY);
        return VOICE_ERR_NO_MEMORY;
    }
    if (!open_device()) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        driver.buffer.reset();
        set_error(VOICE_ERR_NO_MEMORY, DOS_ERROR_NO_MEMORY);
        return VOICE_ERR_NO_MEMORY;
    }
    driver.buffer_bytes = bytes;
    driver.initialized = true;
    driver.speaker_on.store(true);
    set_error(0, 0);
    return 0;
}

uint16_t voice_set_speaker(uint16_t on) {
    driver.speaker_on.store(on != 0);
    return 0;
}

uint16_t voice_start_file(FileHandle handle) {
    if (!driver.initialized) {
        set_error(VOICE_ERR_NO_MEMORY, DOS_ERROR_NO_MEMORY);
        return VOICE_ERR_NO_MEMORY;
    }
    if (driver.output_active.load()) {
        set_error(VOICE_ERR_BUSY, 0);
        return VOICE_ERR_BUSY;
    }
    stop_all();  // a voice that has played out leaves its thread to join
    const uint16_t opened = voice_file_open(driver.file, handle);
    if (opened != 0) {
        set_error(opened, driver.file.dos_error);
        return opened;
    }
    constexpr int32_t SHORTEST_VOICE = 32;
    uint8_t head[SHORTEST_VOICE];
    const int32_t got = voice_file_read_at(&driver.file, 0, head, SHORTEST_VOICE);
    if (got < 0) {
        set_error(driver.file.error, driver.file.dos_error);
        voice_file_close(driver.file);
        return driver.file.error;
    }
    // Too short to hold any sound: nothing plays, and that is no error.
    if (got < SHORTEST_VOICE) {
        voice_file_close(driver.file);
        return 0;
    }
    if (!voc_check_header(head, got, driver.header)) {
        voice_file_close(driver.file);
        set_error(VOICE_ERR_HEADER, 0);
        return VOICE_ERR_HEADER;
    }
    driver.frames.reset();
    driver.markers.reset();
    driver.stop_producer.store(false);
    driver.source_failed.store(false);
    driver.end_frame.store(NO_END);
    driver.frames_handed.store(0);
    driver.primed.store(false);
    driver.first_sound_ns.store(0);
    driver.last_sample_ns.store(0);
    driver.start_ns.store(voice_clock_ns());
    driver.producer = std::thread(produce);
    SDL_LockAudioDevice(driver.device);
    voice_status.store(STATUS_PLAYING);
    driver.output_active.store(true);
    SDL_UnlockAudioDevice(driver.device);
    return 0;
}

void voice_stop_output() { stop_all(); }

void voice_terminate() {
    stop_all();
    if (!driver.initialized) return;
    voice_set_speaker(0);
    SDL_CloseAudioDevice(driver.device);
    driver.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    driver.buffer.reset();
    driver.initialized = false;
}

uint16_t voice_driver_error() { return static_cast<uint16_t>(driver.errors.load() >> 16); }
uint16_t voice_dos_error() { return static_cast<uint16_t>(driver.errors.load() & 0xFFFF); }
