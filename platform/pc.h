// SPDX-License-Identifier: MIT
// The stand-in PC as a whole: what it does beyond the primitives of
// pcsvc/pc_video.h, pc_timer.h and pc_keyboard.h, which pc.cpp carries out on the emulated devices
// (vga/, clock/, display/).
#pragma once

// Every device back at its power-on state (text mode, no display, real time,
// black DAC, empty keyboard), with the host's display system up but no window
// open. Called on the main thread before anything else starts, the voice
// driver included.
void pc_power_on();
// Text mode, and the host's display system let go; after the voice driver
// has ended.
void pc_power_off();

// The PC's own work: the window's events (keys into the keyboard buffer, a
// quit request to the quit handler) and, once a new vertical retrace has
// begun, the display memory shown through the DAC if it changed. The waits,
// the retrace waits, the keyboard and mode changes call it; programs that
// idle without any of those call it themselves.
void pc_service();

// Called from pc_service when the user asks the run to end (Escape, or the
// window closed). Null removes it.
void pc_set_quit_handler(void (*handler)());

// Ends a wait of the main flow early, so that it looks at what changed (the
// voice status). Safe from any thread, at any time.
void pc_wake();
