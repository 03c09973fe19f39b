// A VOC file's sound as a 16-bit WAV or FLAC file: repeats played out (an
// endless one once), silence as held level, at the file's own rate, or at
// its highest rate, resampled, when the sound blocks differ.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class SoundFileKind { WAV, FLAC };

struct VocSoundFormat {
    uint32_t rate_hz;
    uint16_t channels;
    bool resampled;
};

// Writes the sound file at `path`; false with a one-line reason.
bool voc_write_sound_file(const std::vector<uint8_t>& voc, const std::string& path, SoundFileKind kind,
                          VocSoundFormat& format, std::string& error);
