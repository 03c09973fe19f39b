// SPDX-License-Identifier: MIT
// GIF files through giflib: reading an animation frame by frame, composited
// as a viewer shows it, and writing one.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "tools/media/picture.h"

// Calls `frame` with the whole logical screen after each image of the file
// is drawn, in order, and stops early when it returns false. Disposal and
// transparency follow GIF89a: areas never drawn or restored to background
// show the background colour of the global colour table (black without
// one). Frames stay indexed while every image uses the global table. Each
// frame carries its image's delay as it is stored.
// Returns false with one line in `error` when the file cannot be read.
bool gif_read_frames(const std::string& path, const std::function<bool(const Picture&)>& frame,
                     std::string* error);

// The most images a GIF may hold: more than an animation can use, fewer than
// a file of tiny images could ask to be shown.
constexpr int32_t GIF_MAX_IMAGES = 100000;

// The same screens, each with the rectangle that changed since the one
// before (the whole screen first), so that work can follow what the images
// hold rather than the size of the screen. The screen stays the reader's: it
// is valid during the call only.
using GifChangeHandler = std::function<bool(const Picture& screen, const PictureRect& changed)>;
bool gif_read_changes(const std::string& path, const GifChangeHandler& frame, std::string* error);

// Writes an animated GIF, one full-screen image after another, looping
// forever. An image whose palette equals the one before is stored as the
// rectangle that changed; the rest of the screen is kept from before.
class GifAnimationWriter {
public:
    GifAnimationWriter(const std::string& path, int32_t width, int32_t height);
    // Writes to an open descriptor, which the writer takes over and closes.
    GifAnimationWriter(int fd, int32_t width, int32_t height);
    ~GifAnimationWriter();  // closes the file if finish was not called
    GifAnimationWriter(const GifAnimationWriter&) = delete;
    GifAnimationWriter& operator=(const GifAnimationWriter&) = delete;

    // `pixels` width * height entry numbers, `palette` 256 entries of 8-bit
    // levels, shown for `delay_cs` hundredths of a second.
    bool add_frame(const uint8_t* pixels, const ColorMap& palette, uint16_t delay_cs);
    bool finish();
    const std::string& error() const { return error_; }

private:
    struct State;
    static int put_bytes(struct GifFileType* gif, const uint8_t* bytes, int count);
    std::string problem(int code) const;
    State* state_;
    std::string error_;
};
