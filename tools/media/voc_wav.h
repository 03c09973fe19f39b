// A VOC file's sound as a 16-bit PCM WAV file: repeats played out (an
// endless one once), silence as held level, at the file's own rate, or at
// its highest rate, resampled, when the sound blocks differ.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

struct VocWavFormat {
    uint32_t rate_hz;
    uint16_t channels;
    bool resampled;
};

// Writes the WAV file to `file`, which must be able to seek back to its
// start for the sizes; false with a one-line reason (the host's, for a write
// the file refused).
bool voc_write_wav(std::span<const uint8_t> voc, std::FILE* file, VocWavFormat& format, std::string& error);
