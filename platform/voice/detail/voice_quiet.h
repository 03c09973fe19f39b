// SPDX-License-Identifier: MIT
// Keeps audio libraries' own messages (ALSA's lines when there is no sound
// card) off the terminal while SDL's audio is brought up: standard error
// points at /dev/null in between.
#pragma once

struct VoiceQuiet {
    int saved_error;  // the real standard error, -1 when nothing was changed
};

VoiceQuiet voice_quiet_begin();
void voice_quiet_end(VoiceQuiet quiet);
