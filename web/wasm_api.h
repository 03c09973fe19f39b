// SPDX-License-Identifier: MIT
// The functions that the web page calls in the WebAssembly module. One
// animation and one voice are held at a time; results are the library's own
// (ErrCode for the animation). Natively the same functions serve the tests
// and the decode benchmark.
#pragma once
#include <cstdint>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
#define EMSCRIPTEN_KEEPALIVE
#endif

extern "C" {

const char* web_error_text(int32_t code);

// Takes a copy of the file and decodes its first frame.
int32_t web_anim_load(const uint8_t* bytes, int32_t size);
// Walks the loaded file's frame records for the chunk mix and the record
// count, which stay 0 until then.
int32_t web_anim_survey();
int32_t web_anim_width();
int32_t web_anim_height();
int32_t web_anim_frames();
int32_t web_anim_speed();
double web_anim_interval_seconds();
int32_t web_anim_speed_in_ms();
int32_t web_anim_aspect_x();
int32_t web_anim_aspect_y();
int32_t web_anim_chunk_count(int32_t type);
// The next record in play order: frame 1 once, then frames 2..N and the
// ring frame again and again.
int32_t web_anim_next();
int32_t web_anim_seek(uint32_t sequence);
uint32_t web_anim_shown();
int32_t web_anim_frame();
const uint8_t* web_anim_picture();
// Benchmarks: passes through the cursor and the reader as the player
// reads, or straight through the decoders from the bytes in memory.
int32_t web_anim_decode_passes(int32_t passes);
int32_t web_anim_decode_records(int32_t passes);
int32_t web_anim_record_count();

int32_t web_voc_load(const uint8_t* bytes, int32_t size);
// The voice from its start, resampled to `out_rate_hz` as the native voice
// plays it: web_voc_resampled gives its next stereo frames (16-bit) in
// web_voc_out, fewer than a whole buffer only at the end, then 0.
void web_voc_play(uint32_t out_rate_hz);
int32_t web_voc_resampled();
const int16_t* web_voc_out();
int32_t web_voc_block_count(int32_t type);
double web_voc_seconds();
int32_t web_voc_endless();
}
