// SPDX-License-Identifier: MIT
#include "anim/flic_cursor.h"

#include <cstring>

#include "anim/flic_rgb.h"

namespace {

// Last step of both opens: the reader is already open here, so it is closed when no picture can be
// had, as a failed open leaves the caller nothing to close.
ErrCode take_picture(FlicCursor* cursor) {
    const ErrCode allocated = flic_picture_alloc(&cursor->reader.info, &cursor->picture);
    if (allocated != ERR_OK) flic_close(&cursor->reader);
    return allocated;
}

}  // namespace

// Record 0 lies outside the cycle, hence the shift by one around the remainder: with 5 frames,
// `shown` 5 gives record 5 and `shown` 6 gives record 1 again.
int32_t flic_play_record(int32_t frames, int64_t shown) {
    if (shown <= 0 || frames <= 0) return 0;
    return static_cast<int32_t>((shown - 1) % frames) + 1;
}

ErrCode flic_cursor_open(const char* path, FlicCursor* cursor) {
    *cursor = FlicCursor{};
    if (const ErrCode opened = flic_open_as_played(path, &cursor->reader); opened != ERR_OK) return opened;
    return take_picture(cursor);
}

ErrCode flic_cursor_open_source(const FlicSource* source, FlicCursor* cursor) {
    *cursor = FlicCursor{};
    if (const ErrCode opened = flic_open_source_as_played(source, &cursor->reader); opened != ERR_OK)
        return opened;
    return take_picture(cursor);
}

void flic_cursor_close(FlicCursor* cursor) {
    flic_close(&cursor->reader);
    // The picture may be null here, and the cursor ends zeroed, so closing it twice does nothing
    // more.
    flic_picture_free(cursor->picture);
    *cursor = FlicCursor{};
}

int32_t flic_cursor_frame(const FlicCursor* cursor) {
    if (cursor->shown == 0) return 0;
    const int32_t frames = cursor->reader.info.frames;
    // The count is one ahead of the latest frame's index: with 5 frames, a count of 6 means record
    // 5, the ring frame, which shows frame 1.
    const int32_t record = flic_play_record(frames, cursor->shown - 1);
    return record == frames ? 1 : record + 1;
}

ErrCode flic_cursor_next(FlicCursor* cursor) {
    if (cursor->shown > 0 && cursor->reader.info.frames <= 0) return ERR_OK;
    // Every pass after the first starts again from the record after frame 1.
    if (flic_cursor_next_record(cursor) == 1 && cursor->shown > 1) {
        // Record 1 is also next at a count of 1, but there the reader already stands behind frame
        // 1's record.
        if (const ErrCode rewound = flic_rewind_to_loop(&cursor->reader); rewound != ERR_OK) return rewound;
    }
    if (const ErrCode read = flic_read_frame(&cursor->reader, cursor->picture); read != ERR_OK) return read;
    // Counted only after a good read, so a retry asks for the same record and, at a pass's start,
    // rewinds again.
    ++cursor->shown;
    return ERR_OK;
}

void flic_cursor_restart(FlicCursor* cursor) {
    FlicCanvas& canvas = cursor->picture->canvas;
    std::memset(canvas.pixels, 0,
                static_cast<size_t>(canvas.width) * canvas.height * flic_bytes_per_pixel(canvas.format));
    std::memset(cursor->picture->color_map, 0, FLI_COLOR_MAP_BYTES);
    // The reader keeps its loop offset through this, as only its very first frame read sets it.
    flic_rewind_to_start(&cursor->reader);
    cursor->shown = 0;
}

ErrCode flic_cursor_seek(FlicCursor* cursor, int64_t shown) {
    if (shown < 1) shown = 1;
    if (shown < cursor->shown) flic_cursor_restart(cursor);
    while (cursor->shown < shown) {
        if (const ErrCode read = flic_cursor_next(cursor); read != ERR_OK) return read;
    }
    return ERR_OK;
}

ErrCode flic_cursor_seek_frame(FlicCursor* cursor, int32_t frame) {
    const int32_t frames = cursor->reader.info.frames;
    if (frame < 1 || frame > frames) return ERR_SEEK;
    const int32_t on_hand = flic_cursor_frame(cursor);
    if (frame == on_hand) return ERR_OK;
    if (frame == 1 && on_hand == frames && frames > 1) {
        if (flic_cursor_next(cursor) == ERR_OK) return ERR_OK;
        // The count is above 1 here, so this restarts and decodes frame 1's own record.
        return flic_cursor_seek(cursor, 1);
    }
    if (frame < on_hand || frame == 1) flic_cursor_restart(cursor);
    // Each step raises the frame on hand by one up to the last, so the loop meets `frame` before
    // the ring frame wraps to 1.
    while (flic_cursor_frame(cursor) < frame) {
        if (const ErrCode read = flic_cursor_next(cursor); read != ERR_OK) return read;
    }
    return ERR_OK;
}

void flic_cursor_palette_rgb(const FlicCursor* cursor, uint8_t* rgb) {
    // A map byte needs the variant to be read: 63 is full brightness in 6-bit levels, about a
    // quarter in 8-bit ones.
    flic_palette_rgb(cursor->picture->color_map, cursor->reader.info.variant, rgb);
}

void flic_cursor_line_rgb(const FlicCursor* cursor, int32_t line, uint8_t* rgb) {
    flic_line_rgb(&cursor->picture->canvas, cursor->reader.info.variant, line, rgb);
}
