// A VOC file's sound as a 16-bit PCM WAV file: repeats played out (an
// endless one once), silence as held level, at the file's own rate, or at
// its highest rate, resampled, when the sound blocks differ.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "voc/voc_info.h"

struct VocWavFormat {
    uint32_t rate_hz;
    uint16_t channels;
    bool resampled;
};

// Writes the WAV file to `file`, which must be able to seek back to its
// start for the sizes; false with a one-line reason (the host's, for a write
// the file refused). The sound ends after `max_seconds` (pass infinity for
// all of it).
bool voc_write_wav(std::span<const uint8_t> voc, std::FILE* file, double max_seconds, VocWavFormat& format,
                   std::string& error);
// The WAV's format for the blocks of a VOC file.
VocWavFormat voc_wav_format(const VocInfo& info);
// How many bytes the WAV takes when its sound lasts `seconds`.
double voc_wav_bytes(const VocWavFormat& format, double seconds);
