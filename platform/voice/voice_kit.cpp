// The voice-from-disk driver. A feeding thread reads and decodes the file
// through the driver's buffer and resamples it into a ring, keeping at least
// LEAD_MS of sound ready; SDL's audio callback only copies ready frames out
// of the ring, keeps voice_status and wakes the feeder after each buffer.
// The feeder stays until the device has played the voice out, and ends it
// if the device stops asking. Status writes happen in the callback, or with
// the callback locked out (start, stop, a stalled device), always through
// set_status.
#include "pcsvc/voice_kit.h"

#include <SDL.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "platform/pc.h"
#include "platform/voice/voice_close.h"
#include "platform/voice/voice_device.h"
#include "platform/voice/voice_dos_error.h"
#include "platform/voice/voice_driver.h"
#include "platform/voice/voice_file.h"
#include "platform/voice/voice_ring.h"
#include "platform/voice/voice_testing.h"
#include "voc/voc_card_filter.h"
#include "voc/voc_edges.h"
#include "voc/voc_resample.h"
#include "voc/voc_stream.h"

uint16_t sb_base_port = 0x220;
uint16_t sb_irq = 0;
std::atomic<uint16_t> voice_status{0};

namespace {

constexpr int32_t BUFFER_UNIT_BYTES = 4096;
constexpr uint16_t STATUS_PLAYING = 0xFFFF;
// The device's buffer, about 23 ms at 44.1 kHz (sound servers keep one
// more): long enough that a busy machine still refills it in time, short
// enough that the voice starts soon. SDL works in powers of two here, and
// its dummy and disk drivers wait the buffer's whole milliseconds, so they
// keep real time to within 1%.
constexpr uint16_t DEVICE_FRAMES = 1024;
// Sound decoded ahead of the device before output begins and kept ready.
constexpr uint32_t LEAD_MS = 200;
// After the last sample the device plays this many buffers of silence
// before the status falls, so that the last sample has left the server.
constexpr uint32_t END_BUFFERS = 3;
constexpr uint64_t NO_END = ~uint64_t{0};
constexpr size_t RING_FRAMES = 32768;
constexpr size_t MARKER_SLOTS = 256;
// Longest a feeder waits for the device before it looks again.
constexpr long FEEDER_WAIT_MS = 100;
// A device that stops asking for sound (its server stopped or suspended)
// must not hold the voice forever: by the time the sound queued so far and
// the silence after it would have played from the start, plus a fiftieth
// of that for a slow device clock and this margin, it has asked for all of
// it, or the voice ends there.
constexpr int64_t STALL_MARGIN_NS = 1000000000;
// Longest a close may take. PulseAudio's stock null sink, which renders in
// 2 s blocks, takes up to 1.8 s to let a stream go.
constexpr std::chrono::milliseconds CLOSE_LIMIT{3000};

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
    uint32_t device_frames = 0;
    std::atomic<uint32_t> callbacks{0};
    bool deaf = false;  // a test's device whose calls the scan does not hear
    bool scanned = false;
    std::thread producer;
    sem_t wake;  // posted by the callback and by stop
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

Driver driver;
// The driver's one hold on SDL's audio, from card detection (or the first
// device) to the device's close: starting SDL's audio costs tens of
// milliseconds on a sound server, so detection and the scan share it.
bool audio_held = false;
// A close that overran its limit is still inside SDL's audio: the driver
// keeps off it from then on.
bool audio_abandoned = false;

// Every store of the status word goes through here.
void set_status(uint16_t value) {
    voice_status.store(value);
    // The play loop sleeps until something changes; this is such a change.
    pc_wake();
}

void set_error(uint16_t error, uint16_t dos) {
    driver.errors.store(static_cast<uint32_t>(error) << 16 | dos);
}

size_t frames_for_ms(uint32_t ms) {
    return static_cast<size_t>(driver.device_rate_hz) * ms / 1000;
}

// Markers whose place the output has reached.
void reach_markers() {
    while (driver.markers.filled() > 0 && driver.markers.front().frame <= driver.frames_handed.load()) {
        VoiceMarker marker;
        driver.markers.pop(&marker, 1);
        set_status(marker.value);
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

// The threads that keep the device fed run at a raised priority where the
// host allows one: real-time first (`level` above the lowest), else a
// better nice value. Sound servers pull from SDL's audio thread on their
// own schedule, and a thread of ordinary priority on a busy machine misses it.
void raise_thread_priority(int level) {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + level;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
}

// The main thread's scheduling while it starts the sound: raised from the
// start of SDL's audio to the voice's start, so that on a busy machine the
// device comes up, and the threads made on the way (SDL's, the sound
// library's, the feeder) start, without waiting for a turn; then put back.
struct StartPriority {
    bool raised = false;
    int policy = SCHED_OTHER;
    sched_param param{};
    int nice = 0;
};
StartPriority start_priority;

void raise_start_priority() {
    if (start_priority.raised) return;
    start_priority.raised = true;
    pthread_getschedparam(pthread_self(), &start_priority.policy, &start_priority.param);
    start_priority.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    raise_thread_priority(0);
}

void restore_start_priority() {
    if (!start_priority.raised) return;
    start_priority.raised = false;
    pthread_setschedparam(pthread_self(), start_priority.policy, &start_priority.param);
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), start_priority.nice);
}

// Ends output from outside the callback: the status falls to 0 now.
void end_output() {
    if (driver.device != 0) SDL_LockAudioDevice(driver.device);
    driver.output_active.store(false);
    driver.ending = false;
    set_status(0);
    if (driver.device != 0) SDL_UnlockAudioDevice(driver.device);
}

void SDLCALL audio_callback(void*, Uint8* stream, int length) {
    // Once, on the first call: SDL's audio thread itself.
    static thread_local bool raised = false;
    if (!raised) {
        raised = true;
        raise_thread_priority(2);
    }
    if (driver.frames_handed.load() >= voice_driver_seams().stall_after_frames) {
        std::memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    if (!driver.deaf) driver.callbacks.fetch_add(1);
    auto* out = reinterpret_cast<VoiceFrame*>(stream);
    const int32_t wanted = length / static_cast<int32_t>(sizeof(VoiceFrame));
    int32_t handed = 0;
    // A failed read ends the voice where it stands; no marker after it shows.
    if (driver.output_active.load() && !driver.ending && driver.source_failed.load()) {
        driver.output_active.store(false);
        set_status(0);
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
            set_status(0);
        }
    }
    if (driver.output_active.load()) sem_post(&driver.wake);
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

// Waits for the device to take something, or for a stop.
void feeder_wait() {
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += FEEDER_WAIT_MS * 1000000L;
    until.tv_sec += until.tv_nsec / 1000000000L;
    until.tv_nsec %= 1000000000L;
    while (sem_timedwait(&driver.wake, &until) != 0 && errno == EINTR) {
    }
}

// Whether the device has fallen so far behind the sound that it has
// stopped asking for it.
bool device_stalled() {
    const uint64_t queued = driver.frames.pushed() + uint64_t{END_BUFFERS} * driver.device_frames;
    const uint64_t rate = driver.device_rate_hz;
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

// The rise from the middle to the first frame: a raised cosine, so the
// voice starts without a step.
bool queue_start_ramp(Production& production, const int16_t* first) {
    const int32_t count = voc_rise_frames(driver.device_rate_hz);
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
                                            : static_cast<uint64_t>(voc_rise_frames(driver.device_rate_hz))),
                    piece.marker);
                break;
            case VOC_PIECE_FAILED:
                set_error(driver.file.error, driver.file.dos_error);
                driver.source_failed.store(true);
                return;
            case VOC_PIECE_END:
                feed_end(resampler, production);
                return;
        }
    }
}

void produce() {
    raise_thread_priority(1);
    auto resampler = std::make_unique<VocResampler>();
    voc_resample_begin(*resampler, driver.device_rate_hz, driver.card);
    auto production = std::make_unique<Production>();
    produce_into(*resampler, *production);
    voc_resample_end(*resampler);
    // The device plays out what is queued; if it stops asking, the voice
    // ends all the same.
    while (driver.output_active.load() && feeder_may_go_on()) feeder_wait();
    if (driver.stalled.load()) end_output();
}

// Ends output and the feeder; the device keeps running, silent.
void stop_all() {
    end_output();
    driver.stop_producer.store(true);
    sem_post(&driver.wake);
    if (driver.producer.joinable()) driver.producer.join();
    voice_file_close(driver.file);
}

// TRELK_SB_FILTER, or none when unset or not a card's name.
VocCardFilter card_setting() {
    const char* value = std::getenv("TRELK_SB_FILTER");
    VocCardFilter filter = VOC_CARD_NONE;
    if (value != nullptr && !voc_card_filter_from_name(value, filter)) filter = VOC_CARD_NONE;
    return filter;
}

}  // namespace

bool voice_audio_init() {
    if (audio_held) return true;
    if (audio_abandoned) return false;
    // SDL's PipeWire output processes its stream on the data thread of a
    // client context made from the default client configuration, which does
    // not ask for real-time scheduling; on a busy machine that thread wakes
    // milliseconds late and the graph plays quanta of silence. The real-time
    // client configuration gives every context of this process a real-time
    // data thread. A choice of the user's own is kept.
    setenv("PIPEWIRE_CONFIG_NAME", "client-rt.conf", 0);
    // Through SDL, PulseAudio (and pipewire-pulse) would keep about one
    // device buffer of our sound, 23 ms, and PulseAudio's main thread,
    // which moves a client's sound on to the sink, runs at ordinary
    // priority: with every core busy it now and then falls that far behind
    // and the sink plays a hole. A 50 ms target gives it room; the voice's
    // first sound is not delayed by it, since the scan's silence before it
    // is all that is queued ahead. A choice of the user's own is kept.
    setenv("PULSE_LATENCY_MSEC", "50", 0);
    raise_start_priority();
    audio_held = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return audio_held;
}

bool voice_device_open() {
    if (driver.device != 0) return true;
    if (!voice_audio_init()) return false;
    static bool wake_made = false;
    if (!wake_made) wake_made = sem_init(&driver.wake, 0, 0) == 0;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(voice_driver_seams().device_rate_hz);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = DEVICE_FRAMES;
    want.callback = audio_callback;
    SDL_AudioSpec have{};
    driver.last_frame = VoiceFrame{0, 0};
    driver.callbacks.store(0);
    driver.deaf = voice_driver_seams().deaf_device;
    driver.scanned = false;
    driver.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (driver.device == 0) {
        voice_device_close();
        return false;
    }
    driver.device_rate_hz = static_cast<uint32_t>(have.freq);
    driver.device_frames = have.samples;
    SDL_PauseAudioDevice(driver.device, 0);
    return true;
}

void voice_device_close() {
    if ((driver.device != 0 || audio_held) && !voice_close_within(driver.device, audio_held, CLOSE_LIMIT))
        audio_abandoned = true;
    driver.device = 0;
    audio_held = false;
    restore_start_priority();
}

bool voice_device_in_use() {
    return driver.initialized;
}

bool voice_device_is_open() {
    return driver.device != 0;
}

uint32_t voice_device_callbacks() {
    return driver.callbacks.load();
}

bool voice_device_scanned() {
    return driver.scanned;
}

void voice_device_note_scanned() {
    driver.scanned = true;
}

int64_t voice_clock_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

VoiceDriverSeams& voice_driver_seams() {
    static VoiceDriverSeams seams;
    return seams;
}

VoiceDriverTimes voice_driver_times() {
    return {driver.start_ns.load(),      driver.first_sound_ns.load(), driver.last_sample_ns.load(),
            driver.frames_handed.load(), driver.device_rate_hz,        driver.device_frames,
            driver.underruns.load()};
}

bool voice_card_setting_valid(const char*& value) {
    value = std::getenv("TRELK_SB_FILTER");
    VocCardFilter filter = VOC_CARD_NONE;
    return value == nullptr || voc_card_filter_from_name(value, filter);
}

uint16_t voice_init(uint16_t buffer_units) {
    if (driver.initialized) voice_terminate();
    const int32_t units = buffer_units == 0 ? 8 : std::min<int32_t>(buffer_units, 32);
    const int32_t bytes = units * BUFFER_UNIT_BYTES;
    const int32_t limit = voice_driver_seams().buffer_bytes_max;
    // A driver that fails to come up leaves no device running: the one the
    // interrupt scan kept open for it is closed.
    if (limit >= 0 && bytes > limit) {
        voice_device_close();
        set_error(VOICE_ERR_NO_MEMORY, DOS_ERROR_NO_MEMORY);
        return VOICE_ERR_NO_MEMORY;
    }
    driver.buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
    // The device's own buffers count as the driver's memory too. It is the
    // one the interrupt scan opened, or opened here when there was no scan.
    if (driver.buffer == nullptr || !voice_device_open()) {
        driver.buffer.reset();
        voice_device_close();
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
    // A header that is not all there is no voice file; a whole header with
    // too little after it to hold any sound plays nothing, and is no error.
    if (got >= VOC_HEADER_BYTES && got < SHORTEST_VOICE) {
        voice_file_close(driver.file);
        return 0;
    }
    if (got < VOC_HEADER_BYTES || !voc_check_header(head, got, driver.header)) {
        voice_file_close(driver.file);
        set_error(VOICE_ERR_HEADER, 0);
        return VOICE_ERR_HEADER;
    }
    driver.card = card_setting();
    driver.frames.reset();
    driver.markers.reset();
    while (sem_trywait(&driver.wake) == 0) {
    }
    driver.stop_producer.store(false);
    driver.source_failed.store(false);
    driver.stalled.store(false);
    driver.end_frame.store(NO_END);
    driver.frames_handed.store(0);
    driver.underruns.store(0);
    driver.primed.store(false);
    driver.first_sound_ns.store(0);
    driver.last_sample_ns.store(0);
    driver.start_ns.store(voice_clock_ns());
    driver.producer = std::thread(produce);
    SDL_LockAudioDevice(driver.device);
    set_status(STATUS_PLAYING);
    driver.output_active.store(true);
    driver.ending = false;
    SDL_UnlockAudioDevice(driver.device);
    restore_start_priority();
    return 0;
}

void voice_stop_output() {
    stop_all();
}

void voice_terminate() {
    stop_all();
    if (!driver.initialized) {
        voice_device_close();
        return;
    }
    voice_set_speaker(0);
    voice_device_close();
    driver.buffer.reset();
    driver.initialized = false;
}

uint16_t voice_driver_error() {
    return static_cast<uint16_t>(driver.errors.load() >> 16);
}
uint16_t voice_dos_error() {
    return static_cast<uint16_t>(driver.errors.load() & 0xFFFF);
}
