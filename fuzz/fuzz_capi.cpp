// SPDX-License-Identifier: MIT
// libtrelk's public API on fuzzed bytes: the first byte sets up the voice's
// render, the rest is the file, opened as an animation and as a voice.
#include <cstddef>
#include <cstdint>

#include "fuzz/capi_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    capi_exercise(data + 1, size - 1, data[0]);
    return 0;
}
