// SPDX-License-Identifier: MIT
// The output side of the voice driver: what the device's callback plays,
// the markers it reaches and the voice's end.
#pragma once
#include <cstdint>

// Fills one device buffer of `bytes` bytes (16-bit stereo frames).
void voice_output_fill(uint8_t* stream, int32_t bytes);
// Ends output from outside the callback: the status falls to 0 now.
void voice_output_end();
