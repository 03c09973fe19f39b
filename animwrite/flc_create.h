// SPDX-License-Identifier: MIT
// Writing FLC files: pictures of any size up to 4096 x 4096 with 8-bit
// colour levels, speed in milliseconds, finished with a ring frame.
#pragma once
#include <cstdint>

#include "anim/errors.h"
#include "anim/fli_format.h"
#include "pcsvc/file_services.h"

// The largest frame record flc_pack_frame builds for a picture of this size.
int64_t flc_frame_buffer_bytes(int32_t width, int32_t height);
// One frame record at the start of `buffer` (flc_frame_buffer_bytes long,
// even address): a COLOR_256 chunk when the map changed (the whole map for a
// first frame), then the pixels as BYTE_RUN for a first frame (null
// previous); after it as BYTE_RUN alone where a sample of lines shows a
// large delta that byte runs beat, else as the byte-oriented line delta
// where that is small, else the smallest of it, DELTA_FLC and BYTE_RUN;
// FLI_COPY where nothing packs smaller and the width is a multiple of 4.
// Every chunk has an even length.
// Returns the record's length. Allocates nothing.
uint32_t flc_pack_frame(uint8_t* buffer, const uint8_t* previous_pixels, const uint8_t* previous_map,
                        const uint8_t* pixels, const uint8_t* map, int32_t width, int32_t height);

struct FlcWriter {
    FileHandle handle;
    FlcHeader header;
    int32_t width;
    int32_t height;
    int64_t file_bytes;
    uint8_t* buffer;
    uint8_t* first_pixels;  // frame 1, for the ring frame
    uint8_t* last_pixels;
    uint8_t first_map[FLI_COLOR_MAP_BYTES];
    uint8_t last_map[FLI_COLOR_MAP_BYTES];
};

// ERR_OK with the header written, or ERR_CREATE, ERR_WRITE, ERR_NO_MEMORY,
// FLIC_ERR_TOO_LARGE for a side outside 1..4096. The aspect is square.
ErrCode flc_create(const char* name, int32_t width, int32_t height, uint32_t speed_ms, FlcWriter* writer);
// The same on a file the caller has made and opened for reading and writing:
// the writer takes the handle over, and flc_finish or flc_release closes it
// (on failure here it is closed already).
ErrCode flc_begin(FileHandle handle, int32_t width, int32_t height, uint32_t speed_ms, FlcWriter* writer);
// Appends a frame: `pixels` width x height bytes, `map` 768 bytes of 8-bit levels.
ErrCode flc_write_next(FlcWriter* writer, const uint8_t* pixels, const uint8_t* map);
// Appends the ring frame back to frame 1, fills in the frame offsets and the
// size, writes the header again and closes the file.
ErrCode flc_finish(FlcWriter* writer);
// The same two steps for frame records packed elsewhere by flc_pack_frame,
// each after the picture before it (the ring record from the last picture to
// the first): nothing is packed or kept here.
ErrCode flc_write_record(FlcWriter* writer, const uint8_t* record, uint32_t length);
ErrCode flc_finish_with_ring(FlcWriter* writer, const uint8_t* ring_record, uint32_t length);
// Closes the file (if still open) and gives back the writer's memory.
void flc_release(FlcWriter* writer);
