// SPDX-License-Identifier: MIT
// An open FLIC file decoded to whichever frame the player asks for: the next
// one by reading on (through the ring frame after the last), any other by
// decoding again from the start. Files are read as every flitool command
// reads them (FlicRecords), so a damaged file gets the same reason here.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "anim/flic_reader.h"
#include "tools/media/flic_records.h"

class PlayAnimation {
public:
    // Opens the file and decodes frame 1; false with the reader's message.
    bool open(const std::string& path, std::string* error);
    const FlicInfo& info() const { return records_->info(); }
    const FlicPicture& picture() const { return picture_; }
    int32_t position() const { return position_; }
    // Brings the picture to frame `position` (1 for the first); false with
    // the reader's message when the file cannot be read that far.
    bool show(int32_t position, std::string* error);

private:
    bool reopen(std::string* error);
    bool read_next(std::string* error);
    // Points the picture at the frame just read.
    void take_picture();

    std::string path_;
    std::unique_ptr<FlicRecords> records_;
    FlicPicture picture_{};  // the records' pixels and a copy of their colour map
    int32_t position_ = 0;   // the frame in the picture, 0 before frame 1
};
