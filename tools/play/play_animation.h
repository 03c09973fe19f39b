// An open FLIC file decoded to whichever frame the player asks for: the next
// one by reading on (through the ring frame after the last), any other by
// decoding again from the start.
#pragma once
#include <cstdint>
#include <string>

#include "anim/flic_reader.h"

class PlayAnimation {
public:
    PlayAnimation() = default;
    ~PlayAnimation();
    PlayAnimation(const PlayAnimation&) = delete;
    PlayAnimation& operator=(const PlayAnimation&) = delete;

    // Opens the file and decodes frame 1; false with the reader's message.
    bool open(const std::string& path, std::string* error);
    const FlicInfo& info() const { return reader_.info; }
    const FlicPicture& picture() const { return *picture_; }
    int32_t position() const { return position_; }
    // Brings the picture to frame `position` (1 for the first); false with
    // the reader's message when the file cannot be read that far.
    bool show(int32_t position, std::string* error);

private:
    bool reopen(std::string* error);
    bool read_next(std::string* error);

    std::string path_;
    FlicReader reader_{};
    bool reader_open_ = false;
    FlicPicture* picture_ = nullptr;
    int32_t position_ = 0;  // the frame in the picture, 0 before frame 1
};
