// Applies one frame's chunks to a Screen.
#pragma once
#include <cstdint>

#include "anim/fli_format.h"
#include "anim/screen.h"

// `data` holds the frame's `data_bytes` bytes of chunk data. With
// upload_colors nonzero, waits for vertical retrace first and sends colour
// chunks to the VGA DAC as well as to the Screen's colour map.
void decode_frame(Screen* screen, const FrameHeader* header, const uint8_t* data, int32_t data_bytes,
                  int16_t upload_colors);
