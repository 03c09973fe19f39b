// Card detection and the interrupt scan on a host: the card is the host's
// audio output, and its interrupt is the opened device calling back.
#include <SDL.h>

#include <atomic>

#include "platform/voice/voice_driver_seams.h"
#include "pcsvc/voice_kit.h"

namespace {

// The line a Sound Blaster's DSP is most often set to.
constexpr uint16_t HOST_IRQ = 5;
constexpr uint32_t SCAN_MS = 1000;

std::atomic<int> callbacks_heard{0};

void SDLCALL scan_callback(void*, Uint8* stream, int length) {
    SDL_memset(stream, 0, static_cast<size_t>(length));
    if (!voice_driver_seams().deaf_device) callbacks_heard.fetch_add(1);
}

SDL_AudioSpec scan_spec() {
    SDL_AudioSpec want{};
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // A short buffer: the first call back, and the close after it, come soon.
    want.samples = 128;
    want.callback = scan_callback;
    return want;
}

}  // namespace

uint16_t sb_detect_card() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    bool output = SDL_GetCurrentAudioDriver() != nullptr;
    // A driver that lists no devices (0, or -1 when it cannot list them) may
    // still have a default one: that counts when it opens.
    if (output && SDL_GetNumAudioDevices(0) <= 0) {
        const SDL_AudioSpec want = scan_spec();
        const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, SDL_AUDIO_ALLOW_ANY_CHANGE);
        output = device != 0;
        if (device != 0) SDL_CloseAudioDevice(device);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return output ? SB_FOUND_DSP : 0;
}

uint16_t sb_find_irq() {
    sb_irq = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    const SDL_AudioSpec want = scan_spec();
    callbacks_heard.store(0);
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (device != 0) {
        SDL_PauseAudioDevice(device, 0);
        const uint32_t started = SDL_GetTicks();
        while (callbacks_heard.load() == 0 && SDL_GetTicks() - started < SCAN_MS) SDL_Delay(5);
        SDL_CloseAudioDevice(device);
        if (callbacks_heard.load() > 0) sb_irq = HOST_IRQ;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return sb_irq;
}
