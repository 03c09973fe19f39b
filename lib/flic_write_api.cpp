// SPDX-License-Identifier: MIT
// trelk_flic_writer: the FLI writer (pictures on Screens, 6-bit levels) or
// the FLC writer, writing into a file that replaces the target when done.
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <new>

#include "anim/flic_reader.h"
#include "anim/screen.h"
#include "animwrite/create.h"
#include "animwrite/flc_create.h"
#include "lib/api_status.h"
#include "lib/replacing_file.h"
#include "trelk/flic_write.h"

// Builds an animation frame by frame in a ReplacingFile and commits it to the target path only
// when finished. Create checks the arguments, opens the file and starts either the FLI or the FLC
// writer; add_frame and finish then choose by `variant`. FLI keeps two Screens that change places
// after each frame, so that the next can be written against the one before. An error other than
// lack of memory sets `failed`, after which only finish, which reports the state error, or abandon
// is of use. Both free the handle.
struct trelk_flic_writer {
    int variant;
    int32_t width;
    int32_t height;
    ReplacingFile file;
    FileHandle handle;  // the FLI writer's; the FLC writer holds its own
    FliHeader fli_header;
    Screen* current;
    Screen* previous;
    FlcWriter flc;
    uint8_t* lines;  // a picture given with room between its lines, made contiguous
    int32_t frames;
    bool failed;
};

namespace {

// The FLI speed in the player's steps, or -1 when it cannot be one.
int32_t fli_steps(double frame_ms) {
    // Rounded to the nearest step. Anything above 32767, infinity included, gives -1, because the
    // header's speed is passed as int16_t. The caller has already refused negative values and NaN.
    const double steps = std::round(frame_ms / (1000.0 * FLI_SPEED_STEP_SECONDS));
    return steps <= INT16_MAX ? static_cast<int32_t>(steps) : -1;
}

// Serves finish, abandon and a create that stopped half-way, so members may still be zero or null
// from the value-initialised writer.
void release(trelk_flic_writer* writer) {
    if (writer->handle != 0) file_close(writer->handle);
    screen_free(writer->current);
    screen_free(writer->previous);
    flc_release(&writer->flc);
    delete[] writer->lines;
    replacing_file_discard(&writer->file);
    delete writer;
}

// The FLI writer's start: its two pictures and the header.
int begin_fli(trelk_flic_writer* writer, int32_t steps) {
    writer->current = screen_alloc_full();
    writer->previous = screen_alloc_full();
    // Whichever of the two was allocated is left in the writer, for release to free.
    if (writer->current == nullptr || writer->previous == nullptr) return TRELK_ERR_NO_MEMORY;
    return api_status(anim_begin(writer->handle, &writer->fli_header, static_cast<int16_t>(steps)));
}

int add_fli_frame(trelk_flic_writer* writer, const uint8_t* indices, size_t line_bytes,
                  const uint8_t* color_map) {
    Screen* screen = writer->current;
    for (int32_t y = 0; y < FLI_HEIGHT; ++y)
        std::memcpy(screen->pixels + y * FLI_WIDTH, indices + static_cast<size_t>(y) * line_bytes, FLI_WIDTH);
    for (int32_t i = 0; i < FLI_COLOR_MAP_BYTES; ++i)
        screen->color_map[i] = static_cast<uint8_t>(color_map[i] >> 2);
    // The first frame has no predecessor, so null is passed rather than the still unused second
    // Screen.
    const ErrCode written = anim_write_next(writer->handle, &writer->fli_header, screen,
                                            writer->frames == 0 ? nullptr : writer->previous);
    // The pictures trade places by pointer: the one just given becomes `previous`, and the older
    // one is overwritten by the next frame.
    writer->current = writer->previous;
    writer->previous = screen;
    return api_status(written);
}

int add_flc_frame(trelk_flic_writer* writer, const uint8_t* indices, size_t line_bytes,
                  const uint8_t* color_map) {
    if (line_bytes == static_cast<size_t>(writer->width))
        return api_status(flc_write_next(&writer->flc, indices, color_map));
    // The FLC writer takes pictures whose lines follow one another.
    const size_t width = static_cast<size_t>(writer->width);
    // Allocated at the first padded picture and kept for later ones. Failure here comes before
    // anything is written, so the same frame may be given again.
    if (writer->lines == nullptr)
        writer->lines = new (std::nothrow) uint8_t[width * static_cast<size_t>(writer->height)];
    if (writer->lines == nullptr) return TRELK_ERR_NO_MEMORY;
    for (size_t y = 0; y < static_cast<size_t>(writer->height); ++y)
        std::memcpy(writer->lines + y * width, indices + y * line_bytes, width);
    return api_status(flc_write_next(&writer->flc, writer->lines, color_map));
}

}  // namespace

extern "C" {

int trelk_flic_create(const char* path, int variant, int32_t width, int32_t height, double frame_ms,
                      trelk_flic_writer** out) {
    if (out == nullptr) return TRELK_ERR_ARGUMENT;
    *out = nullptr;
    // Written as a negated comparison so that NaN, which fails every comparison, is refused along
    // with negative times.
    if (path == nullptr || !(frame_ms >= 0) || (variant != TRELK_FLIC_FLI && variant != TRELK_FLIC_FLC))
        return TRELK_ERR_ARGUMENT;
    const bool fli = variant == TRELK_FLIC_FLI;
    const int32_t steps = fli ? fli_steps(frame_ms) : 0;
    // Comes before the general side check, so an FLI of the wrong size is an argument error, even
    // at 0 by 0, where an FLC gets TRELK_ERR_TOO_LARGE.
    if (fli && (width != FLI_WIDTH || height != FLI_HEIGHT || steps < 0)) return TRELK_ERR_ARGUMENT;
    if (!fli && frame_ms > UINT32_MAX) return TRELK_ERR_ARGUMENT;
    if (width <= 0 || height <= 0 || width > FLC_SIDE_MAX || height > FLC_SIDE_MAX)
        return TRELK_ERR_TOO_LARGE;
    auto* writer = new (std::nothrow) trelk_flic_writer{};
    if (writer == nullptr) return TRELK_ERR_NO_MEMORY;
    writer->variant = variant;
    writer->width = width;
    writer->height = height;
    int result = replacing_file_open(path, &writer->file);
    FileHandle handle = 0;
    if (result == TRELK_OK) {
        // The descriptor is duplicated so that the writer's handle and the ReplacingFile each have
        // their own to close.
        handle = file_adopt(dup(writer->file.descriptor));
        if (handle == 0) result = TRELK_ERR_CREATE;
    }
    if (result == TRELK_OK && fli) {
        // Stored only for FLI. With FLC the member stays 0, so release does not close a handle
        // that belongs to `flc`.
        writer->handle = handle;
        result = begin_fli(writer, steps);
    } else if (result == TRELK_OK) {
        // FLC takes whole milliseconds: 33.4 becomes 33 and 33.5 becomes 34.
        result = api_status(
            flc_begin(handle, width, height, static_cast<uint32_t>(std::lround(frame_ms)), &writer->flc));
    }
    if (result != TRELK_OK) {
        release(writer);
        return result;
    }
    *out = writer;
    return TRELK_OK;
}

int trelk_flic_add_frame(trelk_flic_writer* writer, const uint8_t* indices, size_t line_bytes,
                         const uint8_t* color_map) {
    if (writer == nullptr || indices == nullptr || color_map == nullptr ||
        line_bytes < static_cast<size_t>(writer->width)) {
        return TRELK_ERR_ARGUMENT;
    }
    if (writer->failed) return TRELK_ERR_STATE;
    const int result = writer->variant == TRELK_FLIC_FLI
                           ? add_fli_frame(writer, indices, line_bytes, color_map)
                           : add_flc_frame(writer, indices, line_bytes, color_map);
    // A frame left half-written in the file cannot be taken back.
    if (result == TRELK_OK) {
        ++writer->frames;
    } else if (result != TRELK_ERR_NO_MEMORY) {
        writer->failed = true;
    }
    return result;
}

int trelk_flic_finish(trelk_flic_writer* writer) {
    if (writer == nullptr) return TRELK_ERR_ARGUMENT;
    // A writer without frames is refused as well, so an empty animation never replaces the target.
    int result = writer->failed || writer->frames == 0 ? TRELK_ERR_STATE : TRELK_OK;
    if (result == TRELK_OK && writer->variant == TRELK_FLIC_FLI) {
        // The ring frame is made against frame 1 as read back from the file;
        // `current` is free to take it.
        result =
            api_status(anim_finish(writer->handle, &writer->fli_header, writer->previous, writer->current));
    } else if (result == TRELK_OK) {
        result = api_status(flc_finish(&writer->flc));
    }
    // Reached with TRELK_OK only once the ending is written; otherwise the target is not replaced.
    if (result == TRELK_OK) result = replacing_file_commit(&writer->file);
    // Runs whatever the result, so the handle is gone even after an error and must not be finished
    // again or abandoned.
    release(writer);
    return result;
}

void trelk_flic_abandon(trelk_flic_writer* writer) {
    if (writer != nullptr) release(writer);
}

}  // extern "C"
