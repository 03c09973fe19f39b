// SPDX-License-Identifier: MIT
// What each key does in the player: the keys of mpv and ffplay where they
// have one, and the player's own (Home, S, F11, Alt+Enter) beside them.
#pragma once
#include <SDL_keycode.h>

enum class PlayAction {
    NONE,
    QUIT,          // Escape, Q
    PAUSE,         // Space, P: pause or resume, sound too
    STEP_FORWARD,  // . (period), while paused
    STEP_BACK,     // , (comma), while paused
    SEEK_FORWARD,  // Right: a second on
    SEEK_BACK,     // Left: a second back
    FROM_START,    // Home
    SCREENSHOT,    // S
    FULL_SCREEN,   // F, F11, Alt+Enter
    MUTE,          // M
    VOLUME_DOWN,   // 9
    VOLUME_UP,     // 0
};

// `modifiers` are SDL_Keymod bits; `repeat` is true for a key held down,
// which repeats only the steps, the seeks and the volume.
PlayAction play_key_action(SDL_Keycode key, uint16_t modifiers, bool repeat);
