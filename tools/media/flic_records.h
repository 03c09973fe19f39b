// SPDX-License-Identifier: MIT
// A FLIC file's frames decoded onto one picture, in play order (the
// library's cursor) or record by record in file order, read as the players
// read the file (flic_open_as_played chooses the classic or the general
// reading). The owner of a FlicCursor for flitool's commands.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "anim/errors.h"
#include "anim/flic_cursor.h"

class FlicRecords {
public:
    FlicRecords() = default;
    ~FlicRecords();
    FlicRecords(const FlicRecords&) = delete;
    FlicRecords& operator=(const FlicRecords&) = delete;

    // ERR_OK with the records ready from frame 1; any other code (for
    // flic_error_text) when the file cannot be read as FLIC. The picture
    // starts all 0: black pixels and a black map.
    ErrCode open(const char* path);
    // The header as the reader takes it; a file the classic reader reads
    // has 320 x 200, its speed in steps and no aspect.
    const FlicInfo& info() const { return info_; }
    bool classic() const { return cursor_.reader.classic; }
    FlicPixelFormat pixel_format() const { return info_.pixel_format; }
    bool indexed() const { return info_.pixel_format == FLIC_PIXELS_INDEXED; }
    // The picture's size in bytes: width x height pixels of 1, 2 or 3 bytes.
    int32_t pixel_bytes() const {
        return info_.width * info_.height * flic_bytes_per_pixel(info_.pixel_format);
    }

    // Whether the file ends right after the records read so far.
    bool at_end() const;
    // Decodes the next frame in play order; on failure the picture stays as
    // it was.
    ErrCode next() { return flic_cursor_next(&cursor_); }
    // Decodes the next record in file order, whatever the play order; not
    // to be mixed with next().
    ErrCode next_in_file() { return flic_read_frame(&cursor_.reader, cursor_.picture); }
    FlicCursor& cursor() { return cursor_; }
    const FlicCursor& cursor() const { return cursor_; }

    // pixel_bytes() bytes in lines of `width` pixels: entry numbers for an
    // indexed picture, little-endian words for 15 and 16 bits, blue, green
    // and red bytes for 24.
    const uint8_t* pixels() const;
    // 768 bytes in the file's own levels: 6-bit for FLI, 8-bit for FLC.
    // Only indexed pictures go by it.
    const uint8_t* color_map() const;
    // Whether the colour map's levels are 8-bit (FLC and FLX) or 6-bit (FLI).
    bool levels_8bit() const { return info_.variant == FLIC_VARIANT_FLC; }
    // The picture as the library's canvas, for its RGB view.
    FlicCanvas canvas() const;
    // The colour map as it is shown, in 8-bit levels.
    std::array<uint8_t, FLI_COLOR_MAP_BYTES> shown_palette() const;
    // Line `line` of the picture as it is shown: width x 3 bytes of red,
    // green and blue, whatever the pixel format.
    void line_rgb(int32_t line, uint8_t* rgb) const;

private:
    FlicInfo info_{};
    FlicCursor cursor_{};
    bool open_ = false;
};

// What every command says of a file that cannot be played, so that one file
// gets one reason: the reader's text for a header it refuses, this text for
// a file without frames, or flic_frame_problem's for the first frame record
// that cannot be read.
inline constexpr const char* FLIC_NO_FRAMES_TEXT = "the file has no frames";
// "frame 3: File too short" for frame record `frame` (1 for the first).
std::string flic_frame_problem(int32_t frame, ErrCode code);
// The first of those reasons that `path` meets, reading its header and then
// frames 1 to N in order; "" when every frame reads.
std::string flic_play_problem(const char* path);
