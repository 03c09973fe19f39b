// SPDX-License-Identifier: MIT
#include "tools/demo/demo_tune.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "voc/voc_format.h"
#include "voc/voc_write.h"

namespace {

// Notes as semitones from A4 (440 Hz): C major arpeggios over C, A minor, F-G and C.
constexpr int MELODY[DEMO_TUNE_PHRASES][DEMO_TUNE_NOTES_PER_PHRASE] = {
    {3, 7, 10, 7, 3, 7, 10, 15},
    {0, 3, 7, 3, 0, 3, 7, 12},
    {-4, 0, 3, 0, -2, 2, 5, 10},
    {3, 7, 10, 15, 10, 7, 3, 3},
};
// The bass note under each half phrase, an octave and more below.
constexpr int BASS[DEMO_TUNE_PHRASES][2] = {{-21, -21}, {-24, -24}, {-28, -26}, {-21, -21}};

// At the tune's rate the attack takes about 88 samples and the release about 132. The decay is a
// time constant: after 0.15 s a note is down to about 37 percent.
constexpr double ATTACK_SECONDS = 0.008;
constexpr double RELEASE_SECONDS = 0.012;
constexpr double DECAY_SECONDS = 0.15;

// Twelve semitones double the frequency: 3 gives about 523.3 Hz, and -21 about 130.8 Hz.
double note_hz(int semitones_from_a4) {
    return 440.0 * std::pow(2.0, semitones_from_a4 / 12.0);
}

// A plucked tone: quick attack, exponential decay, a short release so that
// notes join without clicks.
double envelope(double t, double length) {
    // The attack factor is 0 at t = 0 and the release factor is 0 at t = length, so each note
    // starts and ends at silence.
    const double attack = std::min(1.0, t / ATTACK_SECONDS);
    const double release = std::clamp((length - t) / RELEASE_SECONDS, 0.0, 1.0);
    return attack * release * std::exp(-t / DECAY_SECONDS);
}

// The fundamental with two weaker harmonics. The sum stays within 1.5 either way, which the mixing
// weights in demo_tune_phrase count on.
double tone(double hz, double t) {
    const double phase = 2.0 * std::numbers::pi * hz * t;
    return std::sin(phase) + 0.35 * std::sin(2.0 * phase) + 0.15 * std::sin(3.0 * phase);
}

// Rounds to whole samples: a note of 0.28 s becomes 3077 samples, a rest of 0.3 s 3297.
int samples_for(double seconds) {
    return static_cast<int>(std::lround(seconds * demo_tune_rate_hz()));
}

}  // namespace

double demo_tune_rate_hz() {
    return 1000000.0 / (256 - DEMO_TUNE_TIME_CONSTANT);
}

double demo_tune_seconds() {
    const int note = samples_for(DEMO_TUNE_NOTE_SECONDS), rest = samples_for(DEMO_TUNE_REST_SECONDS);
    // Adds up rounded sample counts, as the file is built from them, with rests only between
    // phrases: 32 * 3077 + 3 * 3297 = 108355 samples, about 9.86 s.
    const int total = DEMO_TUNE_PHRASES * DEMO_TUNE_NOTES_PER_PHRASE * note + (DEMO_TUNE_PHRASES - 1) * rest;
    return total / demo_tune_rate_hz();
}

std::vector<uint8_t> demo_tune_phrase(int phrase) {
    const int note_samples = samples_for(DEMO_TUNE_NOTE_SECONDS);
    const double rate = demo_tune_rate_hz(), note_length = note_samples / rate;
    const double half_phrase = note_length * DEMO_TUNE_NOTES_PER_PHRASE / 2.0;
    std::vector<uint8_t> samples;
    samples.reserve(static_cast<size_t>(note_samples) * DEMO_TUNE_NOTES_PER_PHRASE);
    for (int note = 0; note < DEMO_TUNE_NOTES_PER_PHRASE; ++note) {
        const double melody_hz = note_hz(MELODY[phrase][note]);
        const double bass_hz = note_hz(BASS[phrase][note < DEMO_TUNE_NOTES_PER_PHRASE / 2 ? 0 : 1]);
        for (int i = 0; i < note_samples; ++i) {
            const double t = i / rate;
            const double phrase_t = note * note_length + t;
            // The bass envelope restarts at each half phrase, while its sine runs on phrase time.
            // Scaling both envelope arguments by 0.25 makes the bass four times slower than the
            // melody: a decay constant of 0.6 s and an attack of 32 ms.
            const double bass_t = std::fmod(phrase_t, half_phrase);
            const double value = 0.42 * envelope(t, note_length) * tone(melody_hz, t) +
                                 0.22 * envelope(bass_t * 0.25, half_phrase * 0.25) *
                                     std::sin(2.0 * std::numbers::pi * bass_hz * phrase_t);
            // Unsigned samples have silence at 128. The weights allow at most 0.42 * 1.5 + 0.22 =
            // 0.85, so the mix stays inside the byte; the clamp guards against louder weights.
            samples.push_back(static_cast<uint8_t>(std::clamp(std::lround(128.0 + 127.0 * value), 0L, 255L)));
        }
    }
    return samples;
}

std::vector<uint8_t> demo_tune_voc() {
    VocBytes file = voc_file_header();
    voc_put_text(file, "TRELK demo tune");
    const int rest_frames = samples_for(DEMO_TUNE_REST_SECONDS);
    for (int phrase = 0; phrase < DEMO_TUNE_PHRASES; ++phrase) {
        // Each phrase is marked where it begins; its second half continues
        // the first in a block of its own.
        voc_put_marker(file, static_cast<uint16_t>(phrase + 1));
        const std::vector<uint8_t> samples = demo_tune_phrase(phrase);
        const std::span<const uint8_t> all(samples);
        // 24616 samples split into two blocks of 12308, exactly four notes each, so the cut falls
        // where the melody is silent.
        const size_t half = samples.size() / 2;
        voc_put_sound(file, DEMO_TUNE_TIME_CONSTANT, VOC_CODEC_PCM8, all.first(half));
        voc_put_continue(file, all.subspan(half));
        // No rest follows the last phrase; demo_tune_seconds counts the same way.
        if (phrase + 1 < DEMO_TUNE_PHRASES)
            voc_put_silence(file, static_cast<uint32_t>(rest_frames), DEMO_TUNE_TIME_CONSTANT);
    }
    voc_put_end(file);
    return file;
}
