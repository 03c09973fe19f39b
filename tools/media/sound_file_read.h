// SPDX-License-Identifier: MIT
// Any sound file libsndfile reads (WAV, FLAC, Ogg, MP3 and more), decoded
// whole to 16-bit samples at the file's own rate, or only measured.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SoundSamples {
    uint32_t rate_hz = 0;
    uint8_t channels = 0;          // 1 or 2
    std::vector<int16_t> samples;  // interleaved
    int64_t frames() const { return channels == 0 ? 0 : static_cast<int64_t>(samples.size()) / channels; }
};

// More than two channels keep the first two. False with a one-line reason
// (without the name) for a file libsndfile does not read.
bool sound_file_read(const std::string& path, SoundSamples* sound, std::string* error);
// How long the file plays, from the frame count libsndfile gives for it,
// without decoding it; false as sound_file_read is.
bool sound_file_seconds(const std::string& path, double* seconds, std::string* error);
