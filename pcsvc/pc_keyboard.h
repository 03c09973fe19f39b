// SPDX-License-Identifier: MIT
// The keyboard as the animation library sees it, carried out by the stand-in
// PC (platform/pc.cpp).
#pragma once
#include <cstdint>

// Key codes: scan code in the high byte, character in the low byte. Keys
// come from the mode 13h window: in text mode none arrive, and key_read,
// which waits for one, would wait for ever.
uint16_t key_read();
uint16_t key_peek();
uint16_t key_shift_state();
