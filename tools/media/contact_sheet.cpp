// SPDX-License-Identifier: MIT
#include "tools/media/contact_sheet.h"

#include <algorithm>
#include <cstring>

#include "tools/media/picture_fit.h"

namespace {

// Digits 0 to 9, five rows of three pixels each, top row in the high bits.
constexpr uint16_t DIGIT_ROWS[10] = {
    0b111'101'101'101'111, 0b010'110'010'010'111, 0b111'001'111'100'111, 0b111'001'111'001'111,
    0b101'101'111'001'001, 0b111'100'111'001'111, 0b111'100'111'101'111, 0b111'001'001'001'001,
    0b111'101'111'101'111, 0b111'101'111'001'111,
};
constexpr int32_t DIGIT_ADVANCE = 4 * SHEET_DIGIT_SCALE;  // three pixels and a space

// Draws the number centred on center_x. The space after the last digit is left out of the width:
// 12 takes 2 * 8 - 2 = 14 pixels and starts 7 left of the centre.
void draw_number(uint8_t* band, int32_t band_width, int32_t center_x, int32_t top, int32_t number) {
    const std::string digits = std::to_string(number);
    const int32_t text_width = static_cast<int32_t>(digits.size()) * DIGIT_ADVANCE - SHEET_DIGIT_SCALE;
    int32_t x0 = center_x - text_width / 2;
    for (char digit : digits) {
        const uint16_t rows = DIGIT_ROWS[digit - '0'];
        for (int32_t row = 0; row < 5; ++row) {
            for (int32_t column = 0; column < 3; ++column) {
                // Row 0, column 0 is bit 14 and row 4, column 2 is bit 0.
                if (((rows >> (3 * (4 - row) + (2 - column))) & 1) == 0) continue;
                for (int32_t dy = 0; dy < SHEET_DIGIT_SCALE; ++dy) {
                    for (int32_t dx = 0; dx < SHEET_DIGIT_SCALE; ++dx) {
                        const int32_t x = x0 + column * SHEET_DIGIT_SCALE + dx;
                        const int32_t y = top + row * SHEET_DIGIT_SCALE + dy;
                        // Only x needs the check, as a long number may run past the band's sides.
                        // The caller's top of 62 puts the last digit line at 71, within the 76
                        // lines of a cell.
                        if (x < 0 || x >= band_width) continue;
                        std::memset(&band[(static_cast<size_t>(y) * band_width + x) * 3], SHEET_INK, 3);
                    }
                }
            }
        }
        x0 += DIGIT_ADVANCE;
    }
}

}  // namespace

// For 23 frames: 10 columns and 3 rows, so 4 + 10 * 84 = 844 by 4 + 3 * 76 = 232 pixels. Fewer
// than 10 frames narrow the sheet, and a count of 0 still gives one empty cell.
SheetSize contact_sheet_size(int32_t frame_count) {
    const int32_t columns = std::clamp(frame_count, 1, SHEET_COLUMNS);
    const int32_t rows = std::max(1, (frame_count + SHEET_COLUMNS - 1) / SHEET_COLUMNS);
    return {SHEET_GAP + columns * SHEET_CELL_WIDTH, SHEET_GAP + rows * SHEET_CELL_HEIGHT};
}

// size_ is declared before png_ and band_ in the class, and must stay so: members are set up in
// that order and both are made from it.
ContactSheetWriter::ContactSheetWriter(std::FILE* file, int32_t frame_count, int32_t frame_width,
                                       int32_t frame_height, int32_t shown_width, int32_t shown_height)
    : frame_count_(frame_count),
      frame_width_(frame_width),
      frame_height_(frame_height),
      size_(contact_sheet_size(frame_count)),

      png_(new PngRowWriter(file, size_.width, size_.height, PngKind::RGB, nullptr)),
      band_(static_cast<size_t>(size_.width) * SHEET_CELL_HEIGHT * 3, SHEET_BACKGROUND),
      frame_rgb_(static_cast<size_t>(frame_width) * frame_height * 3) {
    // The fit is worked out once, as all frames share one size. Pixels that are not square show in
    // the thumbnail's shape, because the shown size decides it and not the stored one.
    const FitPlacement thumb =
        fit_placement(shown_width > 0 ? shown_width : frame_width,
                      shown_height > 0 ? shown_height : frame_height, SHEET_THUMB_WIDTH, SHEET_THUMB_HEIGHT);
    thumb_left_ = thumb.left;
    thumb_top_ = thumb.top;
    thumb_width_ = thumb.width;
    thumb_height_ = thumb.height;
    // The margin above the first row of cells.
    for (int32_t y = 0; y < SHEET_GAP && png_->write_row(band_.data()); ++y) {
    }
}

// Turns entry numbers into RGB first, so that indexed and RGB frames share one path and the
// scaling can mix colours.
bool ContactSheetWriter::add_frame(const uint8_t* pixels, const uint8_t* palette) {
    const size_t pixel_count = static_cast<size_t>(frame_width_) * frame_height_;
    for (size_t i = 0; i < pixel_count; ++i) {
        std::memcpy(&frame_rgb_[3 * i], &palette[3 * size_t{pixels[i]}], 3);
    }
    return add_rgb_frame(frame_rgb_.data());
}

bool ContactSheetWriter::add_rgb_frame(const uint8_t* rgb) {
    if (frames_added_ >= frame_count_) {
        error_ = "more frames than the sheet was made for";
        return false;
    }
    const int32_t column = frames_added_ % SHEET_COLUMNS;
    const int32_t left = SHEET_GAP + column * SHEET_CELL_WIDTH;
    // A pixel index into the band, which holds a single row of cells: the column moves it
    // sideways, and the sheet row plays no part. Frame index 12 is column 2, with its box at x = 4
    // + 2 * 84 = 172.
    const size_t thumb_at = static_cast<size_t>(thumb_top_) * size_.width + left + thumb_left_;
    rgb_scale_area(rgb, frame_width_, frame_height_, &band_[thumb_at * 3], thumb_width_, thumb_height_,
                   size_.width * 3);
    // Counted before the number is drawn, so labels start from 1.
    ++frames_added_;
    draw_number(band_.data(), size_.width, left + SHEET_THUMB_WIDTH / 2, SHEET_THUMB_HEIGHT + 2,
                frames_added_);
    // The last row goes out even when it is not full; its unused cells are still background.
    if (column == SHEET_COLUMNS - 1 || frames_added_ == frame_count_) return flush_row();
    return true;
}

bool ContactSheetWriter::flush_row() {
    for (int32_t y = 0; y < SHEET_CELL_HEIGHT; ++y) {
        if (!png_->write_row(&band_[static_cast<size_t>(y) * size_.width * 3])) {
            error_ = png_->error();
            return false;
        }
    }
    // The next row may have fewer frames, and without this the old thumbnails and numbers would
    // show in its empty cells.
    std::fill(band_.begin(), band_.end(), SHEET_BACKGROUND);
    return true;
}

bool ContactSheetWriter::finish() {
    // A sheet of an animation that ended early keeps empty cells for the
    // frames that never came.
    if (frames_added_ % SHEET_COLUMNS != 0 && frames_added_ < frame_count_ && !flush_row()) return false;
    // Rounded up, so it includes a part-filled row flushed just above. With 23 of 45 frames added,
    // 3 rows are written and 2 blank ones follow.
    const int32_t rows_written = (frames_added_ + SHEET_COLUMNS - 1) / SHEET_COLUMNS;
    // Undoes contact_sheet_size: the PNG was started with this height, so every row of it has to
    // be written before it is finished.
    const int32_t rows = (size_.height - SHEET_GAP) / SHEET_CELL_HEIGHT;
    for (int32_t row = rows_written; row < rows; ++row) {
        if (!flush_row()) return false;
    }
    if (!png_->finish()) {
        error_ = png_->error();
        return false;
    }
    return true;
}
