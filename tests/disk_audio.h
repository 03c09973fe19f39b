// SPDX-License-Identifier: MIT
// What SDL's disk audio driver wrote for the voice driver's device: stereo
// 16-bit frames at the device's rate, every frame the device took from the
// moment it opened until it closed. The driver paces itself by the wall
// clock, but its count of frames is the device's own clock: a loaded machine
// makes the run longer, never the recording.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/program_run.h"

constexpr uint32_t DISK_AUDIO_RATE_HZ = 44100;

// Interleaved 16-bit stereo samples of a raw file, as the disk driver (and a
// recorder asked for s16le) writes them.
inline std::vector<int16_t> s16_stereo_samples(const std::string& path) {
    const std::string bytes = file_text(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Where the recording's sound lies, in seconds of the device's clock: from the
// device's start to the first and the last frame off the middle, and in all.
struct DiskAudioSpan {
    double first_sound = 0;
    double last_sound = 0;
    double total = 0;
};

inline DiskAudioSpan disk_audio_span(const std::vector<int16_t>& samples, int16_t threshold = 0) {
    const auto loud = [threshold](int16_t v) { return std::abs(v) > threshold; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    const auto seconds = [](std::ptrdiff_t sample) {
        return static_cast<double>(sample / 2) / DISK_AUDIO_RATE_HZ;
    };
    DiskAudioSpan span;
    span.total = seconds(static_cast<std::ptrdiff_t>(samples.size()));
    if (first == samples.end()) return span;
    span.first_sound = seconds(first - samples.begin());
    span.last_sound = seconds(samples.rend() - last - 1);
    return span;
}
