// SPDX-License-Identifier: MIT
// The voice kit's audio device and the host around it: SDL's audio and its
// one hold, the settings given to the sound servers, the device's opening,
// calls and bounded close, the threads' priorities, and the wake that the
// device's calls give the feeder. The device's state is the one record here.
#include "platform/voice/detail/voice_device.h"

#include <SDL.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/voice/detail/voice_close.h"
#include "platform/voice/detail/voice_driver_state.h"
#include "platform/voice/detail/voice_output.h"
#include "platform/voice/voice_testing.h"

namespace {

// The device's buffer, about 23 ms at 44.1 kHz (sound servers keep one
// more): long enough that a busy machine still refills it in time, short
// enough that the voice starts soon. SDL works in powers of two here, and
// its dummy and disk drivers wait the buffer's whole milliseconds, so they
// keep real time to within 1%.
constexpr uint16_t DEVICE_FRAMES = 1024;
// Longest a close may take. PulseAudio's stock null sink, which renders in
// 2 s blocks, takes up to 1.8 s to let a stream go.
constexpr std::chrono::milliseconds CLOSE_LIMIT{3000};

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

struct VoiceDevice {
    SDL_AudioDeviceID id = 0;
    uint32_t rate_hz = 0;
    uint32_t frames = 0;
    std::atomic<uint32_t> callbacks{0};
    bool deaf = false;  // a test's device whose calls the scan does not hear
    bool scanned = false;
    // Set by the first call of each opened device, which comes on SDL's
    // audio thread for it.
    bool callback_raised = false;
    // The driver's one hold on SDL's audio, from card detection (or the
    // first device) to the device's close: starting SDL's audio costs tens
    // of milliseconds on a sound server, so detection and the scan share it.
    bool audio_held = false;
    // A close that overran its limit is still inside SDL's audio: the driver
    // keeps off it from then on.
    bool audio_abandoned = false;
    StartPriority start_priority;
    sem_t wake;
    bool wake_made = false;
};

VoiceDevice device;

void raise_start_priority() {
    StartPriority& start = device.start_priority;
    if (start.raised) return;
    start.raised = true;
    pthread_getschedparam(pthread_self(), &start.policy, &start.param);
    start.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    voice_raise_thread_priority(0);
}

void SDLCALL device_callback(void*, Uint8* stream, int length) {
    // Once, on the first call: SDL's audio thread itself.
    if (!device.callback_raised) {
        device.callback_raised = true;
        voice_raise_thread_priority(2);
    }
    if (voice_driver.frames_handed.load() >= voice_driver_seams().stall_after_frames) {
        std::memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    if (!device.deaf) device.callbacks.fetch_add(1);
    voice_output_fill(stream, length);
}

}  // namespace

void voice_raise_thread_priority(int level) {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + level;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
}

void voice_restore_start_priority() {
    StartPriority& start = device.start_priority;
    if (!start.raised) return;
    start.raised = false;
    pthread_setschedparam(pthread_self(), start.policy, &start.param);
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), start.nice);
}

bool voice_audio_init() {
    if (device.audio_held) return true;
    if (device.audio_abandoned) return false;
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
    device.audio_held = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return device.audio_held;
}

bool voice_device_open() {
    if (device.id != 0) return true;
    if (!voice_audio_init()) return false;
    if (!device.wake_made) device.wake_made = sem_init(&device.wake, 0, 0) == 0;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(voice_driver_seams().device_rate_hz);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = DEVICE_FRAMES;
    want.callback = device_callback;
    SDL_AudioSpec have{};
    voice_driver.last_frame = VoiceFrame{0, 0};
    device.callbacks.store(0);
    device.callback_raised = false;
    device.deaf = voice_driver_seams().deaf_device;
    device.scanned = false;
    device.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device.id == 0) {
        voice_device_close();
        return false;
    }
    device.rate_hz = static_cast<uint32_t>(have.freq);
    device.frames = have.samples;
    SDL_PauseAudioDevice(device.id, 0);
    return true;
}

void voice_device_close() {
    if ((device.id != 0 || device.audio_held) &&
        !voice_close_within(device.id, device.audio_held, CLOSE_LIMIT))
        device.audio_abandoned = true;
    device.id = 0;
    device.audio_held = false;
    voice_restore_start_priority();
}

bool voice_device_is_open() {
    return device.id != 0;
}

uint32_t voice_device_callbacks() {
    return device.callbacks.load();
}

bool voice_device_scanned() {
    return device.scanned;
}

void voice_device_note_scanned() {
    device.scanned = true;
}

uint32_t voice_device_rate_hz() {
    return device.rate_hz;
}

uint32_t voice_device_frames() {
    return device.frames;
}

void voice_device_lock() {
    if (device.id != 0) SDL_LockAudioDevice(device.id);
}

void voice_device_unlock() {
    if (device.id != 0) SDL_UnlockAudioDevice(device.id);
}

void voice_device_wake() {
    sem_post(&device.wake);
}

void voice_device_wait(long ms) {
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += ms * 1000000L;
    until.tv_sec += until.tv_nsec / 1000000000L;
    until.tv_nsec %= 1000000000L;
    while (sem_timedwait(&device.wake, &until) != 0 && errno == EINTR) {
    }
}

void voice_device_clear_wakes() {
    while (sem_trywait(&device.wake) == 0) {
    }
}
