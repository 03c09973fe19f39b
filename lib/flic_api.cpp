// SPDX-License-Identifier: MIT
// trelk_flic: the player cursor over a file, bytes in memory or a caller's
// reader, with the colour map as shown kept beside the picture.
#include <cstdlib>
#include <cstring>
#include <new>

#include "anim/fli_format.h"
#include "anim/flic_cursor.h"
#include "lib/api_status.h"
#include "trelk/flic.h"

// Wraps a playing cursor in an opaque handle and turns its results into public codes. The three
// open calls set up a source or a path and meet in open_handle, which takes the facts and the line
// buffer once. Next and seek then move the cursor and pass through after_step, which records
// failure and refreshes the palette. The picture getters read that state and give nothing until a
// frame has been shown. After a failed step, next is refused until a seek succeeds.
struct trelk_flic {
    FlicCursor cursor;
    FlicSource source;  // bytes in memory or the caller's reader; unused for a path
    trelk_read_fn read;
    void* user;
    bool read_failed;  // the caller's reader failed since the last step began
    bool failed;       // a step failed: only a seek goes on
    trelk_flic_info facts;
    uint8_t palette[FLI_COLOR_MAP_BYTES];  // as shown, for the frame on hand
    uint8_t* line;                         // one line of RGB, for RGBA pictures
};

namespace {

// The caller's reader as the cursor's source: a failure is kept, so that it
// reads as the reader's fault rather than a short file.
int32_t read_through_caller(const FlicSource* source, int32_t offset, uint8_t* buffer, int32_t count) {
    auto* flic = static_cast<trelk_flic*>(source->user);
    if (offset < 0 || count <= 0) return 0;
    int32_t done = 0;
    // The reader may give less than asked, so it is called until the count is met: 60 of 100 bytes
    // leads to a second call for 40 at offset + 60.
    while (done < count) {
        const int64_t got =
            flic->read(flic->user, static_cast<uint64_t>(offset) + static_cast<uint64_t>(done), buffer + done,
                       static_cast<size_t>(count - done));
        // A count above the room left is treated as a failure too, since adding it would push
        // `done` past the buffer.
        if (got < 0 || got > count - done) {
            flic->read_failed = true;
            break;
        }
        // Zero means the data has ended. The short count goes back without read_failed, so the
        // cursor's own code stands.
        if (got == 0) break;
        done += static_cast<int32_t>(got);
    }
    return done;
}

int pixel_format_of(FlicPixelFormat format) {
    switch (format) {
        case FLIC_PIXELS_RGB555:
            return TRELK_PIXELS_RGB555;
        case FLIC_PIXELS_RGB565:
            return TRELK_PIXELS_RGB565;
        case FLIC_PIXELS_BGR24:
            return TRELK_PIXELS_BGR24;
        case FLIC_PIXELS_INDEXED:
            break;
    }
    return TRELK_PIXELS_INDEXED;
}

int variant_of(const FlicInfo& info) {
    // The magic is tested first because the variant is only told apart here as FLI or not, which
    // would report an FLX file as one of the other two.
    if (info.magic == FLX_FILE_MAGIC) return TRELK_FLIC_FLX;
    return info.variant == FLIC_VARIANT_FLI ? TRELK_FLIC_FLI : TRELK_FLIC_FLC;
}

trelk_flic_info facts_of(const FlicInfo& info) {
    trelk_flic_info facts{};
    facts.variant = variant_of(info);
    facts.width = info.width;
    facts.height = info.height;
    // Indexed pictures report the fixed FLI_DEPTH, whatever depth the cursor's facts carry.
    facts.depth = info.pixel_format == FLIC_PIXELS_INDEXED ? FLI_DEPTH : info.depth;
    facts.frame_count = info.frames;
    facts.frame_ms = 1000.0 * flic_frame_seconds(&info);
    facts.speed = info.speed;
    facts.speed_in_ms = info.speed_in_ms ? 1 : 0;
    facts.aspect_x = info.aspect_dx;
    facts.aspect_y = info.aspect_dy;
    facts.pixel_format = pixel_format_of(info.pixel_format);
    return facts;
}

// A caller's read failure takes the place of whatever error the cursor made of it, but only when
// the step failed: a non-negative code still counts as success.
int status_of(const trelk_flic* flic, ErrCode code) {
    return code < 0 && flic->read_failed ? TRELK_ERR_READ : api_status(code);
}

// Opens the cursor, over `flic->source` unless a path is given; takes over
// `flic` whatever the result.
int open_handle(trelk_flic* flic, const char* path, trelk_flic** out) {
    const ErrCode opened = path != nullptr ? flic_cursor_open(path, &flic->cursor)
                                           : flic_cursor_open_source(&flic->source, &flic->cursor);
    int result = status_of(flic, opened);
    if (result == TRELK_OK) {
        flic->facts = facts_of(*flic_cursor_info(&flic->cursor));
        // Three bytes a pixel, so 320 pixels need 960 bytes. Made once here, which lets
        // trelk_flic_rgb work without allocating.
        flic->line = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(flic->facts.width) * 3));
        if (flic->line == nullptr) {
            // The cursor is open by now and must be closed before the handle that contains it is
            // deleted below.
            flic_cursor_close(&flic->cursor);
            result = TRELK_ERR_NO_MEMORY;
        }
    }
    if (result != TRELK_OK) {
        delete flic;
        return result;
    }
    *out = flic;
    return TRELK_OK;
}

// The step's outcome, with the shown colour map brought up to date.
int after_step(trelk_flic* flic, ErrCode code) {
    const int result = status_of(flic, code);
    flic->failed = result != TRELK_OK;
    // Refreshed only on success, so after a failure the palette stays that of the last good step.
    if (!flic->failed) flic_cursor_palette_rgb(&flic->cursor, flic->palette);
    return result;
}

// Also takes a null handle, so the getters built on it need no check of their own.
bool shown(const trelk_flic* flic) {
    return flic != nullptr && flic->cursor.shown > 0;
}

}  // namespace

extern "C" {

int trelk_flic_open_path(const char* path, trelk_flic** out) {
    if (out == nullptr) return TRELK_ERR_ARGUMENT;
    *out = nullptr;
    if (path == nullptr) return TRELK_ERR_ARGUMENT;
    auto* flic = new (std::nothrow) trelk_flic{};
    if (flic == nullptr) return TRELK_ERR_NO_MEMORY;
    return open_handle(flic, path, out);
}

int trelk_flic_open_memory(const void* bytes, size_t size, trelk_flic** out) {
    if (out == nullptr) return TRELK_ERR_ARGUMENT;
    *out = nullptr;
    // Null is accepted with a size of 0; the cursor then decides what empty data means.
    if (bytes == nullptr && size != 0) return TRELK_ERR_ARGUMENT;
    // The source holds its length as int32_t, so a larger size would not survive the cast below.
    if (size > INT32_MAX) return TRELK_ERR_TOO_LARGE;
    auto* flic = new (std::nothrow) trelk_flic{};
    if (flic == nullptr) return TRELK_ERR_NO_MEMORY;
    flic->source = flic_memory_source(static_cast<const uint8_t*>(bytes), static_cast<int32_t>(size));
    return open_handle(flic, nullptr, out);
}

int trelk_flic_open_reader(trelk_read_fn read, void* user, uint64_t size, trelk_flic** out) {
    if (out == nullptr) return TRELK_ERR_ARGUMENT;
    *out = nullptr;
    if (read == nullptr) return TRELK_ERR_ARGUMENT;
    if (size > INT32_MAX) return TRELK_ERR_TOO_LARGE;
    auto* flic = new (std::nothrow) trelk_flic{};
    if (flic == nullptr) return TRELK_ERR_NO_MEMORY;
    flic->read = read;
    flic->user = user;
    // The handle itself is the source's user pointer, which is how read_through_caller finds
    // `read`, `user` and read_failed. Those are set before open_handle, and the handle must not
    // move while the cursor lives.
    flic->source = FlicSource{read_through_caller, static_cast<int32_t>(size), flic};
    return open_handle(flic, nullptr, out);
}

void trelk_flic_close(trelk_flic* flic) {
    if (flic == nullptr) return;
    flic_cursor_close(&flic->cursor);
    std::free(flic->line);
    delete flic;
}

int trelk_flic_get_info(const trelk_flic* flic, trelk_flic_info* info) {
    if (flic == nullptr || info == nullptr) return TRELK_ERR_ARGUMENT;
    *info = flic->facts;
    return TRELK_OK;
}

// Gives the 0-based index of the new frame on success, not TRELK_OK, so a caller must test for a
// negative value.
int trelk_flic_next(trelk_flic* flic) {
    if (flic == nullptr) return TRELK_ERR_ARGUMENT;
    if (flic->failed) return TRELK_ERR_STATE;
    // Cleared before the step, or an earlier reader failure would be blamed for this step's error.
    flic->read_failed = false;
    const int result = after_step(flic, flic_cursor_next(&flic->cursor));
    return result == TRELK_OK ? trelk_flic_frame(flic) : result;
}

int trelk_flic_seek(trelk_flic* flic, int32_t frame) {
    if (flic == nullptr || frame < 0 || frame >= flic->facts.frame_count) return TRELK_ERR_ARGUMENT;
    flic->read_failed = false;
    // A failed step left the cursor where it was: from the start again.
    if (flic->failed) flic_cursor_restart(&flic->cursor);
    // The cursor counts frames from 1 and the API from 0: frame 0 here is the cursor's 1.
    // trelk_flic_frame takes the 1 off again.
    return after_step(flic, flic_cursor_seek_frame(&flic->cursor, frame + 1));
}

int32_t trelk_flic_frame(const trelk_flic* flic) {
    return shown(flic) ? flic_cursor_frame(&flic->cursor) - 1 : -1;
}

// The pointer is to the cursor's own canvas, not a copy. The byte count is set to 0 first, so it
// is defined even when null is returned.
const uint8_t* trelk_flic_pixels(const trelk_flic* flic, size_t* bytes) {
    if (bytes != nullptr) *bytes = 0;
    if (!shown(flic)) return nullptr;
    const FlicCanvas* canvas = flic_cursor_canvas(&flic->cursor);
    if (bytes != nullptr) {
        *bytes = static_cast<size_t>(canvas->width) * static_cast<size_t>(canvas->height) *
                 static_cast<size_t>(flic_bytes_per_pixel(canvas->format));
    }
    return canvas->pixels;
}

const uint8_t* trelk_flic_color_map(const trelk_flic* flic) {
    return shown(flic) ? flic->palette : nullptr;
}

int trelk_flic_rgb(const trelk_flic* flic, uint8_t* out, size_t out_bytes, int channels) {
    if (flic == nullptr || out == nullptr || (channels != 3 && channels != 4)) return TRELK_ERR_ARGUMENT;
    const auto width = static_cast<size_t>(flic->facts.width);
    const auto height = static_cast<size_t>(flic->facts.height);
    // Divides rather than multiplies, so huge sides cannot overflow. For 320 by 200 with 3
    // channels, 192000 bytes give exactly 200 lines and pass, while 191999 give 199 and are
    // refused.
    if (out_bytes / static_cast<size_t>(channels) / width < height) return TRELK_ERR_ARGUMENT;
    if (!shown(flic)) return TRELK_ERR_STATE;
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = out + y * width * static_cast<size_t>(channels);
        if (channels == 3) {
            flic_cursor_line_rgb(&flic->cursor, static_cast<int32_t>(y), row);
            continue;
        }
        // The cursor writes packed RGB, so the line goes through the buffer and is spread out to
        // four bytes a pixel with opaque alpha. That buffer is written even though the handle is
        // const.
        flic_cursor_line_rgb(&flic->cursor, static_cast<int32_t>(y), flic->line);
        for (size_t x = 0; x < width; ++x) {
            std::memcpy(row + 4 * x, flic->line + 3 * x, 3);
            row[4 * x + 3] = 0xFF;
        }
    }
    return TRELK_OK;
}

}  // extern "C"
