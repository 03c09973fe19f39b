// SPDX-License-Identifier: MIT
// SDL key events as the PC keyboard reports them: the BIOS scan code in the
// high byte, the character in the low byte (0 for keys without one).
#include "platform/display/sdl_keys.h"

#include <SDL.h>

namespace {

// One key of the PC keyboard: its BIOS scan code and the characters it gives without and with
// Shift, 0 where it gives none.
struct PcKey {
    SDL_Scancode sdl;
    uint8_t scan;
    char plain;
    char shifted;
};

// SDL scan codes name positions on the keyboard, so the characters here follow the US layout
// whatever layout the host uses. The order of the rows does not matter to the lookup, but each key
// needs a single row, as the first match is taken.
constexpr PcKey PC_KEYS[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, 0x1B, 0x1B},
    {SDL_SCANCODE_1, 0x02, '1', '!'},
    {SDL_SCANCODE_2, 0x03, '2', '@'},
    {SDL_SCANCODE_3, 0x04, '3', '#'},
    {SDL_SCANCODE_4, 0x05, '4', '$'},
    {SDL_SCANCODE_5, 0x06, '5', '%'},
    {SDL_SCANCODE_6, 0x07, '6', '^'},
    {SDL_SCANCODE_7, 0x08, '7', '&'},
    {SDL_SCANCODE_8, 0x09, '8', '*'},
    {SDL_SCANCODE_9, 0x0A, '9', '('},
    {SDL_SCANCODE_0, 0x0B, '0', ')'},
    {SDL_SCANCODE_MINUS, 0x0C, '-', '_'},
    {SDL_SCANCODE_EQUALS, 0x0D, '=', '+'},
    {SDL_SCANCODE_BACKSPACE, 0x0E, 0x08, 0x08},
    {SDL_SCANCODE_TAB, 0x0F, 0x09, 0},
    {SDL_SCANCODE_Q, 0x10, 'q', 'Q'},
    {SDL_SCANCODE_W, 0x11, 'w', 'W'},
    {SDL_SCANCODE_E, 0x12, 'e', 'E'},
    {SDL_SCANCODE_R, 0x13, 'r', 'R'},
    {SDL_SCANCODE_T, 0x14, 't', 'T'},
    {SDL_SCANCODE_Y, 0x15, 'y', 'Y'},
    {SDL_SCANCODE_U, 0x16, 'u', 'U'},
    {SDL_SCANCODE_I, 0x17, 'i', 'I'},
    {SDL_SCANCODE_O, 0x18, 'o', 'O'},
    {SDL_SCANCODE_P, 0x19, 'p', 'P'},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, '[', '{'},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']', '}'},
    {SDL_SCANCODE_RETURN, 0x1C, 0x0D, 0x0D},
    {SDL_SCANCODE_A, 0x1E, 'a', 'A'},
    {SDL_SCANCODE_S, 0x1F, 's', 'S'},
    {SDL_SCANCODE_D, 0x20, 'd', 'D'},
    {SDL_SCANCODE_F, 0x21, 'f', 'F'},
    {SDL_SCANCODE_G, 0x22, 'g', 'G'},
    {SDL_SCANCODE_H, 0x23, 'h', 'H'},
    {SDL_SCANCODE_J, 0x24, 'j', 'J'},
    {SDL_SCANCODE_K, 0x25, 'k', 'K'},
    {SDL_SCANCODE_L, 0x26, 'l', 'L'},
    {SDL_SCANCODE_SEMICOLON, 0x27, ';', ':'},
    {SDL_SCANCODE_APOSTROPHE, 0x28, '\'', '"'},
    {SDL_SCANCODE_GRAVE, 0x29, '`', '~'},
    {SDL_SCANCODE_BACKSLASH, 0x2B, '\\', '|'},
    {SDL_SCANCODE_Z, 0x2C, 'z', 'Z'},
    {SDL_SCANCODE_X, 0x2D, 'x', 'X'},
    {SDL_SCANCODE_C, 0x2E, 'c', 'C'},
    {SDL_SCANCODE_V, 0x2F, 'v', 'V'},
    {SDL_SCANCODE_B, 0x30, 'b', 'B'},
    {SDL_SCANCODE_N, 0x31, 'n', 'N'},
    {SDL_SCANCODE_M, 0x32, 'm', 'M'},
    {SDL_SCANCODE_COMMA, 0x33, ',', '<'},
    {SDL_SCANCODE_PERIOD, 0x34, '.', '>'},
    {SDL_SCANCODE_SLASH, 0x35, '/', '?'},
    {SDL_SCANCODE_SPACE, 0x39, ' ', ' '},
    {SDL_SCANCODE_F1, 0x3B, 0, 0},
    {SDL_SCANCODE_F2, 0x3C, 0, 0},
    {SDL_SCANCODE_F3, 0x3D, 0, 0},
    {SDL_SCANCODE_F4, 0x3E, 0, 0},
    {SDL_SCANCODE_F5, 0x3F, 0, 0},
    {SDL_SCANCODE_F6, 0x40, 0, 0},
    {SDL_SCANCODE_F7, 0x41, 0, 0},
    {SDL_SCANCODE_F8, 0x42, 0, 0},
    {SDL_SCANCODE_F9, 0x43, 0, 0},
    {SDL_SCANCODE_F10, 0x44, 0, 0},
    {SDL_SCANCODE_HOME, 0x47, 0, 0},
    {SDL_SCANCODE_UP, 0x48, 0, 0},
    {SDL_SCANCODE_PAGEUP, 0x49, 0, 0},
    {SDL_SCANCODE_LEFT, 0x4B, 0, 0},
    {SDL_SCANCODE_RIGHT, 0x4D, 0, 0},
    {SDL_SCANCODE_END, 0x4F, 0, 0},
    {SDL_SCANCODE_DOWN, 0x50, 0, 0},
    {SDL_SCANCODE_PAGEDOWN, 0x51, 0, 0},
    {SDL_SCANCODE_INSERT, 0x52, 0, 0},
    {SDL_SCANCODE_DELETE, 0x53, 0, 0},
    {SDL_SCANCODE_F11, 0x85, 0, 0},
    {SDL_SCANCODE_F12, 0x86, 0, 0},
};

// Function keys and, with Alt, the top row report scan codes of their own
// for each shift key held.
uint8_t shifted_scan(uint8_t scan, bool shift, bool ctrl, bool alt) {
    // F1 to F10. When several shift keys are held, Alt wins over Ctrl and Ctrl over Shift: F1
    // (0x3B) becomes 0x54 with Shift, 0x5E with Ctrl and 0x68 with Alt.
    if (scan >= 0x3B && scan <= 0x44)
        return static_cast<uint8_t>(scan + (alt ? 0x2D : ctrl ? 0x23 : shift ? 0x19 : 0));
    // F11 and F12 lie apart from the other ten and interleave, so their steps are 2, 4 and 6: F11
    // (0x85) gives 0x87, 0x89 or 0x8B.
    if (scan == 0x85 || scan == 0x86)
        return static_cast<uint8_t>(scan + (alt ? 6 : ctrl ? 4 : shift ? 2 : 0));
    // The top row from 1 to =, where only Alt matters: 0x02 becomes 0x78 and 0x0D becomes 0x83.
    if (alt && scan >= 0x02 && scan <= 0x0D) return static_cast<uint8_t>(scan + 0x76);
    return scan;
}

}  // namespace

// Finds the key's row, then settles the character in steps where a later one overrides an earlier
// one: Shift, Caps Lock, Ctrl, Alt. The scan code is adjusted separately.
uint16_t keyboard_code_for(int32_t sdl_scancode, uint16_t sdl_modifiers) {
    for (const PcKey& key : PC_KEYS) {
        if (key.sdl != sdl_scancode) continue;
        const bool shift = (sdl_modifiers & KMOD_SHIFT) != 0;
        const bool caps = (sdl_modifiers & KMOD_CAPS) != 0;
        const bool ctrl = (sdl_modifiers & KMOD_CTRL) != 0;
        const bool alt = (sdl_modifiers & KMOD_ALT) != 0;
        char character = shift ? key.shifted : key.plain;
        const bool letter = key.plain >= 'a' && key.plain <= 'z';
        // Caps Lock reverses Shift for letters only: with both, A gives 'a', while 1 still gives
        // '!'.
        if (letter && caps) character = shift ? key.plain : key.shifted;
        // Ctrl with a letter gives its control character, 1 to 26; Alt gives none.
        if (letter && ctrl) character = static_cast<char>(key.plain - 'a' + 1);
        // This comes after the Ctrl step, so Ctrl and Alt together also give no character; the
        // scan code alone tells the key.
        if (alt) character = 0;
        // Shift with A gives 0x1E41, Ctrl with C 0x2E03 and Alt with A 0x1E00. The cast to uint8_t
        // keeps a signed char from spreading into the scan byte.
        return static_cast<uint16_t>(shifted_scan(key.scan, shift, ctrl, alt) << 8 |
                                     static_cast<uint8_t>(character));
    }
    // keyboard_push drops a 0, so the caller can pass this result on unchecked.
    return 0;
}

// Each held or locked key sets its own bit, so left Shift with Caps Lock gives 0x42. The two Shift
// keys are told apart; Ctrl and Alt count from either side.
uint8_t keyboard_shift_flags(uint16_t sdl_modifiers) {
    uint8_t flags = 0;
    if (sdl_modifiers & KMOD_RSHIFT) flags |= 0x01;
    if (sdl_modifiers & KMOD_LSHIFT) flags |= 0x02;
    if (sdl_modifiers & KMOD_CTRL) flags |= 0x04;
    if (sdl_modifiers & KMOD_ALT) flags |= 0x08;
    if (sdl_modifiers & KMOD_NUM) flags |= 0x20;
    if (sdl_modifiers & KMOD_CAPS) flags |= 0x40;
    return flags;
}
