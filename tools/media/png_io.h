// SPDX-License-Identifier: MIT
// PNG files through libpng: reading any colour type into a Picture, and
// writing 8-bit indexed or RGB images row by row.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/media/picture.h"

// Palette images keep their indices (and their transparency, composited
// over black, in the palette colours), and their colours unless `indexed`
// asks for the entries alone; every other colour type becomes RGB with
// 16-bit samples rounded to 8 bits and alpha composited over black. On
// failure `error` holds one line naming the file.
bool png_read_picture(const std::string& path, Picture* picture, std::string* error,
                      IndexedRead indexed = IndexedRead::WITH_RGB);

enum class PngKind { INDEXED, RGB };
// SMALL is zlib's usual trade; FAST its quickest level, for pictures that
// are made often and kept briefly, such as thumbnails.
enum class PngCompression { SMALL, FAST };

// Streams one PNG image to an open file, one row at a time. Every call
// returns false once libpng or the file has failed; `error()` says why.
class PngRowWriter {
public:
    // `palette` (256 entries of 8-bit levels) is used for INDEXED only.
    PngRowWriter(std::FILE* file, int32_t width, int32_t height, PngKind kind, const ColorMap* palette,
                 PngCompression compression = PngCompression::SMALL);
    ~PngRowWriter();
    PngRowWriter(const PngRowWriter&) = delete;
    PngRowWriter& operator=(const PngRowWriter&) = delete;

    // One row: width bytes for INDEXED, width * 3 for RGB.
    bool write_row(const uint8_t* row);
    // After the last row.
    bool finish();
    const std::string& error() const { return error_; }

private:
    struct State;
    // Marks the writer failed for good; gives false for the caller to return.
    bool fail(std::string why);
    // The same with libpng's own message.
    bool fail_in_libpng();

    State* state_;
    std::string error_;
};
