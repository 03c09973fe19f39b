// SPDX-License-Identifier: MIT
// Card detection and the interrupt scan on a host: the card is the host's
// audio output, and its interrupt is the opened device calling back. The
// device the scan opens is the one that then plays the voice.
#include <SDL.h>

#include "pcsvc/voice_kit.h"
#include "platform/voice/detail/voice_device.h"
#include "platform/voice/detail/voice_quiet.h"

namespace {

// The line a Sound Blaster's DSP is most often set to.
constexpr uint16_t HOST_IRQ = 5;
constexpr uint32_t SCAN_MS = 1000;

}  // namespace

uint16_t sb_detect_card() {
    if (voice_device_is_open()) return SB_FOUND_DSP;
    const VoiceQuiet quiet = voice_quiet_begin();
    // SDL's audio stays up for the interrupt scan that follows.
    bool output = voice_audio_init() && SDL_GetCurrentAudioDriver() != nullptr;
    // A driver that lists no devices (0, or -1 when it cannot list them) may
    // still have a default one: that counts when it opens.
    if (output && SDL_GetNumAudioDevices(0) <= 0) output = voice_device_open();
    if (!output) voice_device_close();
    voice_quiet_end(quiet);
    return output ? SB_FOUND_DSP : 0;
}

uint16_t sb_find_irq() {
    sb_irq = 0;
    // The first scan listens to the device detection opened, if it did;
    // a scan again before the driver is up listens to a freshly opened one.
    if (!voice_device_in_use() && voice_device_scanned()) voice_device_close();
    const VoiceQuiet quiet = voice_quiet_begin();
    const bool opened = voice_device_open();
    voice_quiet_end(quiet);
    if (!opened) return 0;
    voice_device_note_scanned();
    const uint32_t heard = voice_device_callbacks();
    const uint32_t started = SDL_GetTicks();
    while (voice_device_callbacks() == heard && SDL_GetTicks() - started < SCAN_MS) SDL_Delay(1);
    if (voice_device_callbacks() == heard) {
        voice_device_close();
        return 0;
    }
    sb_irq = HOST_IRQ;
    return sb_irq;
}
