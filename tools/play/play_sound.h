// SPDX-License-Identifier: MIT
// The sound beside an animation, decoded as it plays: a thread of its own
// decodes a stretch ahead into a ring that SDL's audio callback empties, so
// a voice of any length (nested repeats can make it play for ages) costs
// the same small memory. A VOC file goes through our voice code, resampled
// to the device's rate; anything libsndfile reads (WAV, FLAC, Ogg, MP3)
// plays at its own rate, which SDL converts. A seek starts the decoding
// again at the new place; volume and mute are applied as the device takes
// the sound.
#pragma once
#include <SDL.h>
#include <sndfile.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/voice/voice_ring.h"
#include "tools/media/input_bytes.h"

class PlaySound {
public:
    PlaySound() = default;
    ~PlaySound();
    PlaySound(const PlaySound&) = delete;
    PlaySound& operator=(const PlaySound&) = delete;

    // Checks the file, opens an audio device for it, paused, and starts
    // decoding `passes` plays of it, one after the other; false with a
    // one-line reason.
    bool open(const std::string& path, int32_t passes, std::string* error);
    void set_paused(bool paused);
    // 0 to 100, of the sound as the file holds it.
    void set_volume(int32_t percent) { volume_ = percent; }
    void set_muted(bool muted) { muted_ = muted; }
    // From the beginning again.
    void restart();
    // To `seconds` after the start of the first pass.
    void seek(double seconds);
    // Once all of the sound is decoded and the device has asked for a whole
    // buffer past its end, the last of it has left the device.
    bool ended() const { return decoded_all_.load() && frames_past_end_.load() >= buffer_frames_; }

private:
    struct SoundFileCloser {
        void operator()(SNDFILE* file) const { sf_close(file); }
    };
    // Interleaved samples decoded ahead: about two thirds of a second of
    // 48 kHz stereo.
    static constexpr size_t RING_SAMPLES = size_t{1} << 16;

    static void callback(void* self, Uint8* stream, int bytes);
    void start_decoding(int64_t from_frame);
    void stop_decoding();
    // On the decoding thread: every pass into the ring from `from_frame`
    // on, waiting for room; false when asked to stop first.
    bool decode_passes(int64_t from_frame);
    // One pass each, from where the file stands.
    bool decode_voc();
    bool decode_sound_file();
    // Drops what is left of `skip_`, then waits for room for the rest.
    bool push(const int16_t* samples, size_t count);

    InputBytes voc_;  // a VOC file's bytes, read as the decoder reaches them
    bool is_voc_ = false;
    std::unique_ptr<SNDFILE, SoundFileCloser> sound_file_;
    int sound_file_channels_ = 0;
    int64_t sound_file_frames_ = 0;  // one pass; 0 when the file does not say
    bool sound_file_seekable_ = false;
    uint32_t rate_hz_ = 0;
    uint8_t channels_ = 0;  // 1 or 2, in the ring and on the device
    int32_t passes_ = 1;
    std::atomic<int32_t> volume_{100};
    std::atomic<bool> muted_{false};
    SDL_AudioDeviceID device_ = 0;
    int64_t buffer_frames_ = 0;
    VoiceRing<int16_t, RING_SAMPLES> ring_;
    std::thread decoder_;
    // Frames still to drop before the place sought; the decoding thread's own.
    int64_t skip_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> decoded_all_{false};
    // Frames of silence the device took after the whole sound was decoded
    // and the ring ran empty.
    std::atomic<int64_t> frames_past_end_{0};
};
