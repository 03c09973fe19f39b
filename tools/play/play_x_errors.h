// SPDX-License-Identifier: MIT
// The one X error the player outlives. While the player waits for events,
// SDL wakes the wait by sending the window a message over a second
// connection to the X server, also for the events it reads itself. When such
// an event ends the player, the window can be gone before the server reads
// the message, and the server answers BadWindow: Xlib's default handler would
// report it at SDL's shutdown and end a run that went well with status 1.
// Every other X error still ends the player.
#pragma once

// Before SDL's video starts: SDL puts back the handler it found when it
// shuts down, which is when the error is read.
// Without Xlib in the build there is no X to forgive.
#ifdef TRELK_PLAY_X11
void play_x_errors_forgive_lost_messages();
#else
inline void play_x_errors_forgive_lost_messages() {}
#endif
