// SPDX-License-Identifier: MIT
// Creating an FLI file, appending frames, and closing it into a loop.
#include "animwrite/create.h"

#include "anim/reader.h"
#include "animwrite/pack.h"
#include "pcsvc/block_ops.h"

// Builds an animation file from a caller-owned header and handle: a blank header goes out first,
// frame records follow, and finishing writes the header again with its final totals. The header in
// memory carries the state between calls, its size and frame count growing with each record, so
// the same one must be passed throughout. Records land at the handle's current position, so frames
// must be appended in order and the finishing step must come last.
int16_t anim_create(const char* name, FliHeader* header, int16_t speed) {
    const FileHandle handle = file_create(name);
    if (handle == 0) return ERR_CREATE;
    const ErrCode begun = anim_begin(handle, header, speed);
    if (begun != ERR_OK) {
        file_close(handle);
        return begun;
    }
    return static_cast<int16_t>(handle);
}

ErrCode anim_begin(FileHandle handle, FliHeader* header, int16_t speed) {
    // Clearing also zeroes the frame count, which makes anim_write_next pack the first image as a
    // stand-alone frame.
    clear_bytes(header, FLI_HEADER_BYTES);
    header->size = FLI_HEADER_BYTES;
    header->magic = FLI_FILE_MAGIC;
    header->width = FLI_WIDTH;
    header->height = FLI_HEIGHT;
    header->depth = FLI_DEPTH;
    header->speed = speed;
    if (file_write(handle, header, FLI_HEADER_BYTES) != FLI_HEADER_BYTES) return ERR_WRITE;
    return ERR_OK;
}

ErrCode anim_write_frame(FileHandle handle, FliHeader* header, const Screen* screen, const Screen* previous,
                         uint16_t kind, uint16_t frame_increment) {
    // Only a stand-alone frame can do without the image before it.
    if (previous == nullptr && kind != FLI_BRUN) return ERR_UNKNOWN;
    // FRAME_BUF_SIZE is 64800, which still fits the unsigned 16-bit size (at most 65535).
    auto* buffer = static_cast<uint8_t*>(far_alloc(static_cast<uint16_t>(FRAME_BUF_SIZE)));
    if (buffer == nullptr) return ERR_NO_MEMORY;

    const uint8_t* previous_pixels = previous != nullptr ? previous->pixels : nullptr;
    const uint8_t* previous_map = previous != nullptr ? previous->color_map : nullptr;
    const uint32_t length =
        pack_frame(buffer, previous_pixels, previous_map, screen->pixels, screen->color_map, kind);
    const ErrCode result = anim_write_record(handle, header, buffer, length, frame_increment);
    far_free(buffer);
    return result;
}

ErrCode anim_write_record(FileHandle handle, FliHeader* header, const uint8_t* record, uint32_t length,
                          uint16_t frame_increment) {
    const int32_t written = file_write(handle, record, static_cast<int32_t>(length));
    // The header counts the frame even when the write fell short.
    header->size += length;
    header->frames = static_cast<uint16_t>(header->frames + frame_increment);
    return written == static_cast<int32_t>(length) ? ERR_OK : ERR_WRITE;
}

// `previous` may be null only while the header counts no frames; after that it must be the image
// appended last, since only the changes from it are stored.
ErrCode anim_write_next(FileHandle handle, FliHeader* header, const Screen* screen, const Screen* previous) {
    const uint16_t kind = header->frames == 0 ? FLI_BRUN : FLI_LC;
    return anim_write_frame(handle, header, screen, previous, kind, 1);
}

ErrCode anim_finish(FileHandle handle, FliHeader* header, const Screen* last, Screen* spare) {
    // Reading frame 1 moves the file position, so the append point is kept to return to.
    const int32_t end_of_frames = file_tell(handle);
    if (file_seek(handle, FLI_HEADER_BYTES, SEEK_FROM_START) < 0) return ERR_SEEK;

    // The ring frame leads back to frame 1 as a reader rebuilds it from the
    // file, so it is made against that image, not one the caller kept.
    ErrCode result = anim_read_frame(handle, spare, 0);
    if (result < 0) return result;
    if (file_seek(handle, end_of_frames, SEEK_FROM_START) < 0) return ERR_SEEK;
    // An increment of 0 adds the ring frame to the size but not the count: ten frames plus the
    // ring still count as 10.
    result = anim_write_frame(handle, header, spare, last, FLI_LC, 0);
    if (result < 0) return result;

    // The header on disk still has the starting size and no frames, so it is overwritten in place.
    if (file_seek(handle, 0, SEEK_FROM_START) < 0) return ERR_SEEK;
    header->flags = FLI_FLAGS_FINISHED;
    if (file_write(handle, header, FLI_HEADER_BYTES) != FLI_HEADER_BYTES) return ERR_WRITE;
    return ERR_OK;
}
