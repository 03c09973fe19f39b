// SPDX-License-Identifier: MIT
// The bundled demo's soundtrack: four short phrases of a tune, 8-bit PCM at
// about 11 kHz, laid out over several kinds of voice block (sound, its
// continuation, silence, markers, a text).
#pragma once
#include <cstdint>
#include <vector>

// Sound blocks use this time constant: 1,000,000 / (256 - 0xA5), about 10,989 Hz.
constexpr uint8_t DEMO_TUNE_TIME_CONSTANT = 0xA5;
constexpr int DEMO_TUNE_PHRASES = 4;
constexpr int DEMO_TUNE_NOTES_PER_PHRASE = 8;
constexpr double DEMO_TUNE_NOTE_SECONDS = 0.28;
constexpr double DEMO_TUNE_REST_SECONDS = 0.3;

double demo_tune_rate_hz();
// Length of the whole tune as it plays, rests included.
double demo_tune_seconds();

// The 8-bit unsigned samples of one phrase (0 to DEMO_TUNE_PHRASES - 1).
std::vector<uint8_t> demo_tune_phrase(int phrase);

// The complete voice file.
std::vector<uint8_t> demo_tune_voc();
