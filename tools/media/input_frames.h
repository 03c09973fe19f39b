// The frames of an animation to be made, from PNG or JPEG files (one frame
// each) or from one animated GIF.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/media/picture.h"
#include "tools/media/picture_fit.h"

// The frame size, and what to do with pictures of another size.
struct FrameShape {
    int32_t width, height;  // 0 x 0: the size of the first picture
    bool fit;               // scale to fit and centre on black; otherwise refuse another size
    PixelAspect aspect;
    PaletteLevels levels = PaletteLevels::SIX_BIT;  // how the file stores colours: which entries are black
};

// Calls `frame` with each frame in order, every one the shape's size: with
// `fit` each picture is scaled to fit and centred on black; without it a
// picture of any other size is refused, naming the file and its size.
// Returns false with one line in `error` on the first problem. Stops early,
// returning true, when `frame` returns false.
bool for_each_input_frame(const std::vector<std::string>& inputs, const FrameShape& shape,
                          const std::function<bool(const Picture&)>& frame, std::string* error);

// The frames of for_each_input_frame, read more than once: the first reading
// keeps them while they fit in `memory_bytes`, and later readings replay
// them from memory, or decode the files again when they did not fit.
class InputFrames {
public:
    InputFrames(std::vector<std::string> inputs, const FrameShape& shape, size_t memory_bytes);
    bool read(const std::function<bool(const Picture&)>& frame, std::string* error);
    bool read_again(const std::function<bool(const Picture&)>& frame, std::string* error);

private:
    void keep(const Picture& picture);

    std::vector<std::string> inputs_;
    FrameShape shape_;
    size_t memory_bytes_;
    std::vector<Picture> kept_;
    size_t kept_bytes_ = 0;
    bool all_kept_ = true;
};
