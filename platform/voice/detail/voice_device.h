// SPDX-License-Identifier: MIT
// The one audio device of the voice kit: the interrupt scan opens it, the
// driver plays the voice on it, voice_terminate closes it. With it go the
// host's side of the driver: the hold on SDL's audio, the settings the sound
// servers are given, the raised priorities of the threads that keep the
// device fed, and the wake that the device's calls give the feeder.
#pragma once
#include <cstdint>

// Starts SDL's audio subsystem with the voice's host settings in place, if
// the driver does not hold it already; false when SDL has no audio.
bool voice_audio_init();
// Opens and starts the device (silent until a voice starts) if it is not
// open; false when the host has no audio output to give.
bool voice_device_open();
// Closes the device, if open, and lets SDL's audio go.
void voice_device_close();
bool voice_device_is_open();
// True from voice_init to voice_terminate: the driver plays on the device.
bool voice_device_in_use();
// Times the device has asked for sound since it was opened.
uint32_t voice_device_callbacks();
// Whether an interrupt scan has listened to the open device already; a
// fresh device has not been listened to.
bool voice_device_scanned();
void voice_device_note_scanned();

// The rate and buffer length (in frames) the open device gave.
uint32_t voice_device_rate_hz();
uint32_t voice_device_frames();
// Keeps the device's callback out until the unlock; nothing while no
// device is open.
void voice_device_lock();
void voice_device_unlock();

// The feeder's wake, posted by the device's calls while a voice plays and
// by a stop. The wait ends at a wake or after `ms`.
void voice_device_wake();
void voice_device_wait(long ms);
void voice_device_clear_wakes();

// The threads that keep the device fed run at a raised priority where the
// host allows one: real-time first (`level` above the lowest), else a
// better nice value. Sound servers pull from SDL's audio thread on their
// own schedule, and a thread of ordinary priority on a busy machine misses it.
void voice_raise_thread_priority(int level);
// Puts back the main thread's scheduling, raised from the start of SDL's
// audio until the voice has started.
void voice_restore_start_priority();
