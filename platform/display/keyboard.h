// The BIOS keyboard buffer of the stand-in PC; used by the display only.
#pragma once
#include <cstdint>

// Like the BIOS, a full buffer drops the new key.
void keyboard_push(uint16_t key_code);
void keyboard_clear();
// The key code for an SDL scan code and modifier state, or 0 for keys the
// PC keyboard does not have.
uint16_t keyboard_code_for(int32_t sdl_scancode, uint16_t sdl_modifiers);
