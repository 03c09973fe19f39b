// SPDX-License-Identifier: MIT
// An open FLIC file decoded to whichever frame the player asks for, through
// the library's cursor: the next one by reading on (through the ring frame
// after the last), any other by decoding again from the start. Files are
// read as every flitool command reads them (FlicRecords), so a damaged file
// gets the same reason here.
#pragma once
#include <cstdint>
#include <string>

#include "anim/flic_reader.h"
#include "tools/media/flic_records.h"

class PlayAnimation {
public:
    // Opens the file and decodes frame 1; false with the reader's message.
    bool open(const std::string& path, std::string* error);
    const FlicInfo& info() const { return records_.info(); }
    const FlicPicture& picture() const { return *records_.cursor().picture; }
    int32_t position() const { return flic_cursor_frame(&records_.cursor()); }
    // Brings the picture to frame `position` (1 for the first); false with
    // the reader's message when the file cannot be read that far.
    bool show(int32_t position, std::string* error);

private:
    std::string path_;
    FlicRecords records_;
};
