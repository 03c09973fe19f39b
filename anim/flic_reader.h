// SPDX-License-Identifier: MIT
// The general FLIC reader: FLI files at the size their header gives and FLC
// files (and FLX files, read as FLC) of any size up to 4096 x 4096, frame
// after frame onto a picture of that size. It stands beside the classic
// reader (anim_open and anim_read_frame), which keeps to 320 x 200 FLI files,
// and can read an FLI as that one does: flic_open_as_played chooses.
#pragma once
#include <cstdint>

#include "anim/decoder.h"
#include "anim/errors.h"
#include "anim/flic_source.h"
#include "pcsvc/clock_units.h"

// Codes of the general reader beyond the classic ones.
enum : ErrCode {
    FLIC_ERR_TOO_LARGE = -11,  // a side beyond FLC_SIDE_MAX, or 0
    FLIC_ERR_DEPTH = -12,      // a pixel depth the reader does not decode
};
// The text of any code, the general reader's own included.
const char* flic_error_text(ErrCode code);

struct FlicInfo {
    FlicVariant variant;  // FLC for FLX files too: their levels, units and chunks are FLC's
    uint16_t magic;       // the header's: FLI_FILE_MAGIC, FLC_FILE_MAGIC or FLX_FILE_MAGIC
    uint16_t depth;       // bits a pixel as the header states them; 8 as the classic reader reads
    int32_t width;
    int32_t height;
    int32_t frames;  // frames in one pass, the ring frame not counted
    // Delay from one frame to the next in the file's own unit: steps of
    // FLI_SPEED_STEP_SECONDS for FLI, milliseconds for FLC.
    int32_t speed;
    bool speed_in_ms;
    uint16_t aspect_dx;  // pixel aspect, 0 when the file does not say
    uint16_t aspect_dy;
    int32_t frame1_offset;  // the first frame record (after any prefix record)
    int32_t file_bytes;
    // Indexed for depth 8 (or none); 15-bit words for depth 15 and for an
    // FLC's depth 16, 16-bit words for an FLI's or FLX's depth 16; blue,
    // green and red bytes for depth 24.
    FlicPixelFormat pixel_format;
};

struct FlicReader {
    FlicSource source;
    FileHandle own_file;  // the handle flic_open opened, closed with the reader; 0 for a caller's source
    FlicInfo info;
    int32_t position;  // where the next record starts
    // Where a pass starts again: the record after the first frame.
    int32_t loop_offset;
    int32_t records_read;  // frame records decoded so far
    uint8_t* data;         // the latest record's chunk data, grown as needed
    uint32_t data_capacity;
    // Records are read and decoded as the classic reader reads them, at
    // 320 x 200 with its chunk rules and record checks.
    bool classic;
};

// A picture of the file's size and pixel format, with a colour map in the
// file's own levels (6-bit for FLI, 8-bit for FLC). Made all 0.
struct FlicPicture {
    FlicCanvas canvas;
    uint8_t color_map[FLI_COLOR_MAP_BYTES];
};

// ERR_OK with the reader at frame 1, or ERR_NO_FILE, ERR_NOT_FLI,
// FLIC_ERR_TOO_LARGE, FLIC_ERR_DEPTH; the file is closed on failure.
ErrCode flic_open(const char* name, FlicReader* reader);
// The same over a source, which the reader copies; what the source reads
// from stays the caller's and must outlive the reader. ERR_NOT_FLI, also
// for a source that cannot be read or measured.
ErrCode flic_open_source(const FlicSource* source, FlicReader* reader);
// Opens a file as trelk and flitool play it: a 320 x 200 FLI (or one that
// gives no size) of 8-bit pixels is read as the classic reader reads it, and
// so is an FLI whose header the general reading refuses (a side beyond 4096,
// an unknown depth); every other file by the general reading. The codes
// are flic_open's.
ErrCode flic_open_as_played(const char* name, FlicReader* reader);
ErrCode flic_open_source_as_played(const FlicSource* source, FlicReader* reader);
void flic_close(FlicReader* reader);
// An FLI speed step as the player waits it, about 13.95 ms.
constexpr double FLI_SPEED_STEP_SECONDS =
    CLOCK_UNITS_PER_SPEED * CYCLES_PER_CLOCK_UNIT / static_cast<double>(TIMER_HZ);
// Seconds between frames as the file asks for them: FLC speeds are
// milliseconds, FLI speeds steps of FLI_SPEED_STEP_SECONDS.
double flic_frame_seconds(const FlicInfo* info);

// ERR_NO_MEMORY when the picture cannot be had.
ErrCode flic_picture_alloc(const FlicInfo* info, FlicPicture** picture);
void flic_picture_free(FlicPicture* picture);

// Reads the next frame record and applies it to the picture; prefix records
// are passed over. ERR_SHORT_FILE at the end of the file or when a record
// runs past it (a missing last pad byte at the very end counts as present),
// ERR_DAMAGED for a record that is not a frame, ERR_NO_MEMORY when its data
// cannot be held. A failed read leaves the picture as it was.
ErrCode flic_read_frame(FlicReader* reader, FlicPicture* picture);
// Back to frame 1's record, to read the file again from its start.
void flic_rewind_to_start(FlicReader* reader);
// Back to the record after the first frame, where every pass after the
// first begins (the ring frame leads there).
ErrCode flic_rewind_to_loop(FlicReader* reader);
