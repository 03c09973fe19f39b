// SPDX-License-Identifier: MIT
// The VGA DAC's colour levels are 6 bits; the screen shows each as 8 bits,
// its top two bits repeated below. Every view of a 6-bit colour map widens
// through this one function, so that all of them agree.
#pragma once
#include <cstdint>

// A 6-bit level as the 8-bit value shown; bits above the sixth are shifted
// out of the top, as the hardware's do not exist.
constexpr uint8_t dac_level_8bit(uint8_t level) {
    return static_cast<uint8_t>((level << 2) | (level >> 4));
}
