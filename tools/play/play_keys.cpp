// SPDX-License-Identifier: MIT
#include "tools/play/play_keys.h"

namespace {

// The actions a key held down repeats.
PlayAction repeated(SDL_Keycode key) {
    // Tried for first presses as well as repeats, so these keys are listed only here; NONE passes
    // the key on to the second switch.
    switch (key) {
        case SDLK_PERIOD:
            return PlayAction::STEP_FORWARD;
        case SDLK_COMMA:
            return PlayAction::STEP_BACK;
        case SDLK_RIGHT:
            return PlayAction::SEEK_FORWARD;
        case SDLK_LEFT:
            return PlayAction::SEEK_BACK;
        case SDLK_9:
            return PlayAction::VOLUME_DOWN;
        case SDLK_0:
            return PlayAction::VOLUME_UP;
        default:
            return PlayAction::NONE;
    }
}

}  // namespace

PlayAction play_key_action(SDL_Keycode key, uint16_t modifiers, bool repeat) {
    if (const PlayAction action = repeated(key); action != PlayAction::NONE) return action;
    // Keys below act once per press. Without this test a held Space would keep switching between
    // pause and play.
    if (repeat) return PlayAction::NONE;
    switch (key) {
        case SDLK_ESCAPE:
        case SDLK_q:
            return PlayAction::QUIT;
        case SDLK_SPACE:
        case SDLK_p:
            return PlayAction::PAUSE;
        case SDLK_HOME:
            return PlayAction::FROM_START;
        case SDLK_s:
            return PlayAction::SCREENSHOT;
        case SDLK_f:
        case SDLK_F11:
            return PlayAction::FULL_SCREEN;
        case SDLK_m:
            return PlayAction::MUTE;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            // KMOD_ALT covers the left and right Alt keys. Enter is the only key whose modifiers
            // are looked at, so Q quits with Ctrl or Shift held too.
            return (modifiers & KMOD_ALT) != 0 ? PlayAction::FULL_SCREEN : PlayAction::NONE;
        default:
            return PlayAction::NONE;
    }
}
