// SPDX-License-Identifier: MIT
// Hostile bytes through libtrelk's public API, as an outside program uses
// it: opened as an animation (from memory and through a reader that gives
// a few bytes at a time) and stepped, sought and shown; and opened as a
// voice, listed, rendered and decoded. Every call must give a value its
// description allows; anything else aborts, for the fuzzer and the
// campaign to see. The work on one input is bounded.
#pragma once
#include <cstddef>
#include <cstdint>

// `setup` picks the render's rate, card and flags.
void capi_exercise(const uint8_t* data, size_t size, uint8_t setup);
