// SPDX-License-Identifier: MIT
// The BIOS keyboard buffer of the stand-in PC: the window puts key codes in,
// the keyboard primitives take them out.
#pragma once
#include <cstdint>

// Like the BIOS, a full buffer drops the new key; a code of 0 is no key.
void keyboard_push(uint16_t key_code);
// The first waiting key, left in the buffer; 0 when none waits.
uint16_t keyboard_first();
// Removes and returns the first waiting key; 0 when none waits.
uint16_t keyboard_take();
// Empties the buffer.
void keyboard_reset();
