// SPDX-License-Identifier: MIT
// A VOC file's sound as a 16-bit WAV or FLAC file: repeats played out (an
// endless one once), silence as held level, at the file's own rate, or at
// its highest rate, resampled, when the sound blocks differ.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "voc/voc_info.h"

enum class SoundFileKind { WAV, FLAC };

struct VocSoundFormat {
    uint32_t rate_hz;
    uint16_t channels;
    bool resampled;
};

// The sound file's format for the blocks of a VOC file.
VocSoundFormat voc_sound_format(const VocInfo& info);
// How many bytes the sound takes uncompressed when it lasts `seconds`.
double voc_sound_bytes(const VocSoundFormat& format, double seconds);

// Writes the sound file through `fd`, which must be able to seek back to its
// start for the sizes; the sound ends after `max_seconds` (infinity for all
// of it, refused when that is longer than OUTPUT_UNBOUNDED_SECONDS_MAX). False with a one-line reason (the
// host's, for a write the file refused).
bool voc_write_sound_file(std::span<const uint8_t> voc, int fd, SoundFileKind kind, double max_seconds,
                          VocSoundFormat& format, std::string& error);
