// SPDX-License-Identifier: MIT
// SDL's keys as the PC keyboard reports them.
#pragma once
#include <cstdint>

// The key code (BIOS scan code high, character low) for an SDL scan code and
// modifier state, or 0 for keys the PC keyboard does not have.
uint16_t keyboard_code_for(int32_t sdl_scancode, uint16_t sdl_modifiers);
// The BIOS shift-flag byte for an SDL modifier state.
uint8_t keyboard_shift_flags(uint16_t sdl_modifiers);
