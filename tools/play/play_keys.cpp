/*
 * Maps a key press to a player action; it keeps no state, so whether a step applies only while
 * paused is left to the caller.
 */
#include "tools/play/play_keys.h"

PlayAction play_key_action(SDL_Keycode key, uint16_t modifiers, bool repeat) {
    PlayAction action = PlayAction::NONE;
    switch (key) {
        case SDLK_ESCAPE:
        case SDLK_q:
            action = PlayAction::QUIT;
            break;
        case SDLK_SPACE:
            action = PlayAction::PAUSE;
            break;
        // The steps return directly, past the repeat check at the end, so holding an arrow keeps
        // stepping.
        case SDLK_RIGHT:
            return PlayAction::STEP_FORWARD;
        case SDLK_LEFT:
            return PlayAction::STEP_BACK;
        case SDLK_HOME:
            action = PlayAction::FROM_START;
            break;
        case SDLK_s:
            action = PlayAction::SCREENSHOT;
            break;
        case SDLK_F11:
            action = PlayAction::FULL_SCREEN;
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            // Either Alt key will do; plain Enter stays NONE.
            if ((modifiers & KMOD_ALT) != 0) action = PlayAction::FULL_SCREEN;
            break;
        default:
            break;
    }
    // Without this, holding Space or F11 would toggle over and over.
    return repeat ? PlayAction::NONE : action;
}
