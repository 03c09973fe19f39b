// SPDX-License-Identifier: MIT
// The images of an animated GIF that keep an animation's timing as browsers
// show it. A browser shows a delay below 2 hundredths of a second as a tenth,
// so no image gets less than 2: frames that show the picture before them
// lengthen its image, and frames that follow sooner than 2 hundredths after
// the image on screen give way to the frame on screen when the browser can
// next change the picture (2 hundredths after the last change). Frames no
// image shows are dropped.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

constexpr int32_t GIF_SHORTEST_DELAY_CS = 2;

class GifFrameTimer {
public:
    // Writes one image: the parts of a frame as add took them, and its delay.
    using Write = std::function<bool(std::span<const uint8_t> pixels, std::span<const uint8_t> palette,
                                     uint16_t delay_cs)>;
    explicit GifFrameTimer(Write write) : write_(std::move(write)) {}

    // The next frame in order, on screen from `start_cs` (hundredths after
    // the first frame, never before the frame before) until the next one.
    // False when writing an image failed.
    bool add(std::span<const uint8_t> pixels, std::span<const uint8_t> palette, int64_t start_cs);
    // Writes the last image, on screen until `end_cs`.
    bool finish(int64_t end_cs);

    int64_t frames() const { return frames_; }
    int64_t images() const { return images_; }
    int64_t dropped() const { return dropped_; }

private:
    struct Frame {
        std::vector<uint8_t> pixels, palette;
        int64_t start_cs = 0;
        bool set = false;
    };
    static void keep(Frame& frame, std::span<const uint8_t> pixels, std::span<const uint8_t> palette,
                     int64_t start_cs);
    static bool same(const Frame& frame, std::span<const uint8_t> pixels, std::span<const uint8_t> palette);
    // Writes the image on screen, lasting until `until_cs`.
    bool write_shown(int64_t until_cs);
    // Puts the waiting frame on screen at `at_cs`, after writing the image before it.
    bool show_waiting(int64_t at_cs);

    Write write_;
    Frame shown_;    // the image on screen, written once its end is known
    Frame waiting_;  // a frame that came too soon after it to have an image yet
    int64_t frames_ = 0, images_ = 0, dropped_ = 0;
};
