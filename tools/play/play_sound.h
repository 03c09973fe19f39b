// The sound beside an animation, decoded whole before playing starts and
// handed to SDL's audio callback from memory: a VOC file through our voice
// code, resampled to the device's rate, or anything libsndfile reads (WAV,
// FLAC, Ogg, MP3) at its own rate, which SDL converts.
#pragma once
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/media/sound_file_read.h"

class PlaySound {
public:
    PlaySound() = default;
    ~PlaySound();
    PlaySound(const PlaySound&) = delete;
    PlaySound& operator=(const PlaySound&) = delete;

    // Decodes the file and opens an audio device for it, paused; false with
    // a one-line reason.
    bool open(const std::string& path, std::string* error);
    void set_paused(bool paused);
    // The sound plays `passes` times over, one after the other (1 at first).
    void set_passes(int32_t passes) { passes_ = passes; }
    // 0 to 100, of the sound as the file holds it.
    void set_volume(int32_t percent) { volume_ = percent; }
    void set_muted(bool muted) { muted_ = muted; }
    // From the beginning again.
    void restart();
    // To `seconds` after the start of the first pass.
    void seek(double seconds);
    // Once the device has asked for a whole buffer past the end, the last
    // of the sound has left it.
    bool ended() const { return played_frames_.load() >= length_frames() + buffer_frames_; }

private:
    static void callback(void* self, Uint8* stream, int bytes);
    int64_t length_frames() const { return data_.frames() * passes_; }

    SoundSamples data_;
    int32_t passes_ = 1;
    std::atomic<int32_t> volume_{100};
    std::atomic<bool> muted_{false};
    SDL_AudioDeviceID device_ = 0;
    int64_t buffer_frames_ = 0;
    // Frames handed to the device, silence past the end included.
    std::atomic<int64_t> played_frames_{0};
};
