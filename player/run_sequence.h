// SPDX-License-Identifier: MIT
// The trelk program's run: check the command line, bring the voice kit up,
// start the voice, show the animation for as long as the voice sounds, put
// everything back.
#pragma once
#include <climits>
#include <cstdint>

#include "anim/errors.h"

// Room for any path the host accepts, terminator included. A longer name is
// refused before anything else happens.
constexpr int32_t PATH_BUFFER_SIZE = PATH_MAX;
extern char fli_path[PATH_BUFFER_SIZE];
extern char voc_path[PATH_BUFFER_SIZE];

// The voice driver's disk buffer, in 4 KB units.
constexpr uint16_t VOICE_BUFFER_UNITS = 16;

constexpr uint16_t SB_BASE_PORT = 0x220;

// Process exit status of one run.
enum : int {
    EXIT_RUN_OK = 0,
    EXIT_RUN_FAILED = 1,
    EXIT_RUN_USAGE = 2,
};

// The whole run; returns the process exit status.
int trelk_run(int argc, char** argv);
// The run from the two names on, once the text screen is prepared.
int run_voice_and_animation(const char* fli_name, const char* voc_name);

// Opens the voice file, starts it, plays the animation, closes the file.
// Returns the exit status of what it met.
int play_with_voice(const char* name);
// Mode 13h, the animation in fli_path until the voice ends, the mode back,
// the animation's error text if it failed. Returns the exit status.
int play_animation_screen();
void report_driver_error();
ErrCode play_until_voice_ends(const char* name);
// Stop test: goes on while voice_status is nonzero.
int16_t voice_playing(int16_t frame_number, int16_t frame_count, int16_t pass_count);
