/*
 * Turns a list of PNG files, or a single GIF, into a run of pictures of one frame size, passed one
 * at a time to a callback. The kind of each input is told from its first bytes; pictures of
 * another size are scaled when fitting is on and refused otherwise. InputFrames adds a second pass
 * over the same frames: the first pass keeps copies while they fit a memory budget, and the second
 * replays them or, if they did not fit, decodes the inputs again. A callback that returns false
 * stops the run without making it an error, and the error text being empty is what tells the two
 * apart.
 */
#include "tools/media/input_frames.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/media/gif_io.h"
#include "tools/media/picture_fit.h"
#include "tools/media/png_io.h"

namespace {

enum class ImageKind { UNREADABLE, PNG, GIF, OTHER };

ImageKind image_kind(const std::string& path, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = path + ": " + std::strerror(errno);
        return ImageKind::UNREADABLE;
    }
    unsigned char head[8] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    static const unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The count is checked too, so a short file is not judged by the zeros that fill the rest of
    // the buffer.
    if (got == 8 && std::memcmp(head, PNG_SIGNATURE, 8) == 0) return ImageKind::PNG;
    if (got >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0)) {
        return ImageKind::GIF;
    }
    *error = path + ": not a PNG or GIF image";
    return ImageKind::OTHER;
}

}  // namespace

bool for_each_input_frame(const std::vector<std::string>& inputs, int32_t frame_width, int32_t frame_height,
                          bool fit, const std::function<bool(const Picture&)>& frame, std::string* error) {
    std::string source;
    // Passes a picture on at the frame size. False means either that the callback wants to stop,
    // with the error left empty, or that the size is wrong, with the error set.
    auto deliver = [&](const Picture& picture) {
        if (picture.width == frame_width && picture.height == frame_height) return frame(picture);
        if (fit) return frame(picture_fit(picture, frame_width, frame_height));
        *error = source + ": " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                 ", not " + std::to_string(frame_width) + "x" + std::to_string(frame_height) +
                 " (--fit scales it)";
        return false;
    };
    for (const std::string& path : inputs) {
        source = path;
        // Emptied for each input, since a leftover message would make a callback's stop look like
        // a failure.
        error->clear();
        switch (image_kind(path, error)) {
            case ImageKind::PNG: {
                Picture picture;
                if (!png_read_picture(path, &picture, error)) return false;
                if (!deliver(picture)) return error->empty();
                break;
            }
            case ImageKind::GIF: {
                if (inputs.size() != 1) {
                    *error = path + ": an animated GIF must be the only input";
                    return false;
                }
                // Each image changes a part of the screen; only that part is
                // fitted again.
                Picture fitted;
                // The first screen is fitted whole, which an empty rgb marks; later ones update
                // only the changed part of the same fitted picture. That picture therefore has to
                // outlive the single call.
                const auto deliver_change = [&](const Picture& screen, const PictureRect& changed) {
                    if (!fit || (screen.width == frame_width && screen.height == frame_height)) {
                        return deliver(screen);
                    }
                    if (fitted.rgb.empty()) {
                        fitted = picture_fit(screen, frame_width, frame_height);
                    } else {
                        picture_fit_update(screen, changed, &fitted);
                    }
                    return frame(fitted);
                };
                // gif_read_changes returns true when the handler stops it, even if deliver stopped
                // over a wrong size, so the error text decides.
                return gif_read_changes(path, deliver_change, error) && error->empty();
            }
            default:
                return false;
        }
    }
    return true;
}

InputFrames::InputFrames(std::vector<std::string> inputs, int32_t frame_width, int32_t frame_height, bool fit,
                         size_t memory_bytes)
    : inputs_(std::move(inputs)),
      frame_width_(frame_width),
      frame_height_(frame_height),
      fit_(fit),
      memory_bytes_(memory_bytes) {}

bool InputFrames::read(const std::function<bool(const Picture&)>& frame, std::string* error) {
    return for_each_input_frame(
        inputs_, frame_width_, frame_height_, fit_,
        [&](const Picture& picture) {
            // Kept before the callback runs, so the frame at which it stops is among the copies.
            keep(picture);
            return frame(picture);
        },
        error);
}

bool InputFrames::read_again(const std::function<bool(const Picture&)>& frame, std::string* error) {
    // Without a complete set of copies the inputs are decoded anew, so they must still be readable
    // at the same paths.
    if (!all_kept_) return for_each_input_frame(inputs_, frame_width_, frame_height_, fit_, frame, error);
    for (const Picture& picture : kept_) {
        if (!frame(picture)) break;
    }
    return true;
}

// Counts pixel bytes only. The picture that takes the total past the budget drops all copies and
// ends the keeping for good, as a partial set could not be replayed.
void InputFrames::keep(const Picture& picture) {
    if (!all_kept_) return;
    kept_bytes_ += picture.rgb.size() + picture.indices.size();
    if (kept_bytes_ > memory_bytes_) {
        all_kept_ = false;
        // Swapping with an empty vector gives the memory back at once, where clear would hold on
        // to the capacity.
        std::vector<Picture>().swap(kept_);
        return;
    }
    kept_.push_back(picture);
}
