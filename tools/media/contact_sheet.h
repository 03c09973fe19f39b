// SPDX-License-Identifier: MIT
// A contact sheet: every frame of an animation as a small picture with its
// number under it, in rows, written as one RGB PNG.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/media/png_io.h"

constexpr int32_t SHEET_COLUMNS = 10;
// Each thumbnail fills as much of this box as its shown shape allows, centred:
// a quarter of the 4:3 screen each way.
constexpr int32_t SHEET_THUMB_WIDTH = 80;
constexpr int32_t SHEET_THUMB_HEIGHT = 60;
constexpr int32_t SHEET_GAP = 4;
constexpr int32_t SHEET_DIGIT_SCALE = 2;  // the 3 x 5 digits drawn as 6 x 10
constexpr int32_t SHEET_LABEL_HEIGHT = 5 * SHEET_DIGIT_SCALE + 2;
constexpr int32_t SHEET_CELL_WIDTH = SHEET_THUMB_WIDTH + SHEET_GAP;
constexpr int32_t SHEET_CELL_HEIGHT = SHEET_THUMB_HEIGHT + SHEET_LABEL_HEIGHT + SHEET_GAP;
constexpr uint8_t SHEET_BACKGROUND = 40;  // grey level around the thumbnails
constexpr uint8_t SHEET_INK = 255;        // grey level of the numbers

struct SheetSize {
    int32_t width, height;
};
SheetSize contact_sheet_size(int32_t frame_count);

// Takes the frames in order and writes each row of the sheet as soon as it
// is complete, so memory does not grow with the number of frames.
class ContactSheetWriter {
public:
    // The frames are shown_width x shown_height on screen (their own size,
    // square pixels, when not given); the thumbnails take that shape.
    ContactSheetWriter(std::FILE* file, int32_t frame_count, int32_t frame_width, int32_t frame_height,
                       int32_t shown_width = 0, int32_t shown_height = 0);
    // `pixels` frame_width x frame_height entry numbers, `palette` 256
    // entries of 8-bit levels.
    bool add_frame(const uint8_t* pixels, const uint8_t* palette);
    // `rgb` frame_width x frame_height pixels of red, green and blue.
    bool add_rgb_frame(const uint8_t* rgb);
    // After the last frame; cells of frames that were not added stay empty.
    bool finish();
    const std::string& error() const { return error_; }

private:
    bool flush_row();

    int32_t frame_count_, frame_width_, frame_height_;
    int32_t frames_added_ = 0;
    SheetSize size_;
    // Where a thumbnail lies in its box.
    int32_t thumb_left_ = 0, thumb_top_ = 0, thumb_width_ = 0, thumb_height_ = 0;
    std::unique_ptr<PngRowWriter> png_;
    std::vector<uint8_t> band_;  // one row of cells, RGB
    std::vector<uint8_t> frame_rgb_;
    std::string error_;
};
