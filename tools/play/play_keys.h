// What each key does in the player.
#pragma once
#include <SDL_keycode.h>

enum class PlayAction {
    NONE,
    QUIT,          // Escape, Q
    PAUSE,         // Space: pause or resume, sound too
    STEP_FORWARD,  // Right, while paused
    STEP_BACK,     // Left, while paused
    FROM_START,    // Home
    SCREENSHOT,    // S
    FULL_SCREEN,   // F11, Alt+Enter
};

// `modifiers` are SDL_Keymod bits; `repeat` is true for a key held down,
// which repeats only the frame steps.
PlayAction play_key_action(SDL_Keycode key, uint16_t modifiers, bool repeat);
