// SPDX-License-Identifier: MIT
// A FLIC file in the order the players show it: frame 1 once, then pass
// after pass of the records after it, frames 2 to N and the ring frame,
// whose record turns frame N back into frame 1 so that the next pass goes
// on with frame 2. Files are read as played (flic_open_as_played). One
// picture is decoded onto again and again: nothing is allocated per frame.
#pragma once
#include <cstdint>

#include "anim/flic_reader.h"
#include "anim/flic_source.h"

struct FlicCursor {
    FlicReader reader;
    FlicPicture* picture;  // all 0 before frame 1
    int64_t shown;         // frames shown in play order, frame 1 included; 0 before it
};

// The record that shows as frame `shown` (0 the first) of a file of `frames`
// frames: 0 is frame 1's record, 1 to `frames` the records of a pass, the
// last of them the ring frame. A file of no frames shows only record 0.
int32_t flic_play_record(int32_t frames, int64_t shown);

// ERR_OK with nothing shown yet, or the reader's codes, ERR_NO_MEMORY when
// the picture cannot be had. A cursor that failed to open needs no close.
ErrCode flic_cursor_open(const char* path, FlicCursor* cursor);
// Over a source, which must outlive the cursor.
ErrCode flic_cursor_open_source(const FlicSource* source, FlicCursor* cursor);
void flic_cursor_close(FlicCursor* cursor);

inline const FlicInfo* flic_cursor_info(const FlicCursor* cursor) {
    return &cursor->reader.info;
}
// The record the next step reads (as flic_play_record numbers them).
inline int32_t flic_cursor_next_record(const FlicCursor* cursor) {
    return flic_play_record(cursor->reader.info.frames, cursor->shown);
}
// The frame on hand, 1 to N (frame 1 also after the ring frame); 0 before
// frame 1.
int32_t flic_cursor_frame(const FlicCursor* cursor);

// Decodes the next frame in play order. A file of no frames stays on frame
// 1. On failure the picture and the place in the order stay as they were.
ErrCode flic_cursor_next(FlicCursor* cursor);
// Back to before frame 1, the picture all 0.
void flic_cursor_restart(FlicCursor* cursor);
// The picture after `shown` frames in play order (at least 1): ahead by
// decoding on, behind by starting again.
ErrCode flic_cursor_seek(FlicCursor* cursor, int64_t shown);
// Frame `frame` (1 to N) of a pass: ahead in the pass by decoding on, frame
// 1 after frame N through the ring frame (from the start again when that
// record cannot be read), any other by starting again. ERR_SEEK for a frame
// the file does not have.
ErrCode flic_cursor_seek_frame(FlicCursor* cursor, int32_t frame);

// The picture in the file's own pixel format, with its colour map in the
// file's levels (6-bit for FLI, 8-bit for FLC).
inline const FlicCanvas* flic_cursor_canvas(const FlicCursor* cursor) {
    return &cursor->picture->canvas;
}
// The colour map as shown: 768 bytes of 8-bit levels.
void flic_cursor_palette_rgb(const FlicCursor* cursor, uint8_t* rgb);
// Line `line` as shown: width x 3 bytes of red, green and blue.
void flic_cursor_line_rgb(const FlicCursor* cursor, int32_t line, uint8_t* rgb);
