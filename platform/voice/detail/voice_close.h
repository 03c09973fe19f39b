// SPDX-License-Identifier: MIT
// Closing SDL's audio in bounded time. SDL's close waits for its audio
// thread, and that thread may itself be waiting on a sound server that has
// stopped answering (stopped, or its node suspended): then the close is left
// to finish by itself, or with the process.
#pragma once
#include <SDL.h>

#include <chrono>

// Closes `device` (if not 0) and, with `quit_audio`, lets SDL's audio go, on
// a thread of its own; true when that was done within `limit`, false when it
// was left running (SDL's audio must not be touched again then).
bool voice_close_within(SDL_AudioDeviceID device, bool quit_audio, std::chrono::milliseconds limit);
