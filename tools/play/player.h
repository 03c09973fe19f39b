// flitool play: an animation in a window of its own, with or without sound.
#pragma once
#include <cstdint>
#include <string>

#include "tools/play/play_view.h"

struct PlaySettings {
    std::string animation;
    std::string sound;       // empty for none
    double interval_s = -1;  // between frames; below 0 for the file's own speed
    int32_t passes = 0;      // without sound: passes to play, 0 until quit
    bool window = false;     // a window rather than the full screen
    int32_t scale = 0;       // window size as a multiple of the picture; 0 picks one
    PixelAspect aspect = PixelAspect::FILE_DEFAULT;
};

// Plays until the sound ends, the passes are played or the user quits;
// returns the exit status, after one line on standard error for a file that
// cannot be played.
int play_run(const PlaySettings& settings);
