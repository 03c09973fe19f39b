// The one audio device of the voice kit: the interrupt scan opens it, the
// driver plays the voice on it, voice_terminate closes it.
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
