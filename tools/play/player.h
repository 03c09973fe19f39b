// SPDX-License-Identifier: MIT
// flitool play: an animation in a window of its own, with or without sound.
#pragma once
#include <cstdint>
#include <string>

#include "tools/play/play_view.h"

struct PlaySettings {
    std::string animation;
    std::string sound;       // empty for none
    double interval_s = -1;  // between frames; below 0 for the file's own speed
    int32_t passes = 0;      // passes to play, 0 until quit; with a sound, its passes
    double start_s = 0;      // where playing starts, in seconds
    int32_t volume = 100;    // percent of the sound's own level
    bool quiet = false;      // no notes on standard output (volume, screenshots)
    bool window = false;     // a window rather than the full screen
    int32_t scale = 0;       // window size as a multiple of the picture; 0 picks one
    PixelAspect aspect = PixelAspect::FILE_DEFAULT;
};

// Plays until the sound ends, the passes are played or the user quits;
// returns the exit status, after one line on standard error for a file that
// cannot be played, or 128 + the signal's number after an interrupt.
int play_run(const PlaySettings& settings);
