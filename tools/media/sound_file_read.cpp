// SPDX-License-Identifier: MIT
#include "tools/media/sound_file_read.h"

#include <sndfile.h>

#include <algorithm>
#include <memory>

namespace {

// libsndfile reads this many frames at a time.
constexpr sf_count_t READ_FRAMES = 16384;

// Lets unique_ptr close the file on every way out; it is not called for a null pointer.
struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// The file, with its layout checked; null with a one-line reason.
std::unique_ptr<SNDFILE, SoundFileCloser> open_sound_file(const std::string& path, SF_INFO& layout,
                                                          std::string* error) {
    // `layout` must come in zeroed, as both callers pass it, because sf_open reads its format
    // field. With no handle to ask, sf_strerror(nullptr) gives the reason for the failed open.
    std::unique_ptr<SNDFILE, SoundFileCloser> file(sf_open(path.c_str(), SFM_READ, &layout));
    if (!file) {
        *error = std::string("not a sound file we read (") + sf_strerror(nullptr) + ")";
    } else if (layout.channels < 1 || layout.samplerate < 1) {
        *error = "a sound file without channels or rate";
        // Closes the file, so callers need only test for null.
        file.reset();
    }
    return file;
}

}  // namespace

bool sound_file_read(const std::string& path, SoundSamples* sound, std::string* error) {
    SF_INFO layout{};
    const std::unique_ptr<SNDFILE, SoundFileCloser> file = open_sound_file(path, layout, error);
    if (!file) return false;
    sound->rate_hz = static_cast<uint32_t>(layout.samplerate);
    sound->channels = static_cast<uint8_t>(std::min(layout.channels, 2));
    sound->samples.clear();
    // Sized by the file's channels, not the kept ones, since libsndfile delivers whole frames: 6
    // channels need 16384 x 6 = 98304 samples.
    std::vector<int16_t> block(static_cast<size_t>(READ_FRAMES) * layout.channels);
    for (;;) {
        const sf_count_t got = sf_readf_short(file.get(), block.data(), READ_FRAMES);
        if (got <= 0) break;
        for (sf_count_t f = 0; f < got; ++f) {
            // Steps by the file's channel count and copies only the kept ones: with 6 channels,
            // frame 2 starts at sample 12, and 12 and 13 are kept.
            const int16_t* frame = block.data() + f * layout.channels;
            sound->samples.insert(sound->samples.end(), frame, frame + sound->channels);
        }
    }
    return true;
}

bool sound_file_seconds(const std::string& path, double* seconds, std::string* error) {
    SF_INFO layout{};
    // The file is closed again at the end of this condition; only `layout` is needed after it.
    // 441000 frames at 44100 Hz give 10 seconds.
    if (!open_sound_file(path, layout, error)) return false;
    *seconds = static_cast<double>(std::max<sf_count_t>(layout.frames, 0)) / layout.samplerate;
    return true;
}
