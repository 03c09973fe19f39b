// SPDX-License-Identifier: MIT
#include "tools/make/input_frames.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/media/gif_io.h"
#include "tools/media/jpeg_io.h"
#include "tools/media/png_io.h"

namespace {

// Feeds pictures from files to a callback one at a time, all at one size. The leading bytes of a
// file choose its reader; PNG and JPEG pictures then go through deliver, which settles the size
// and fits or refuses them, while a GIF that needs fitting keeps one scaled screen up to date
// between its images. The error text is shared by all these steps and also tells a failure from a
// callback that merely wants to stop: only the failure leaves text in it.
enum class ImageKind { UNREADABLE, PNG, GIF, JPEG, OTHER };

// Goes by content, so a PNG named .jpg is still read as PNG. Each comparison first checks how many
// bytes were read, so a short file cannot match a longer signature.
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
    if (got == 8 && std::memcmp(head, PNG_SIGNATURE, 8) == 0) return ImageKind::PNG;
    if (got >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0)) {
        return ImageKind::GIF;
    }
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return ImageKind::JPEG;
    *error = path + ": not a PNG, JPEG or GIF image";
    return ImageKind::OTHER;
}

}  // namespace

bool for_each_input_frame(const std::vector<std::string>& inputs, const FrameShape& requested,
                          const std::function<bool(const Picture&)>& frame, std::string* error,
                          IndexedRead indexed) {
    std::string source;
    FrameShape shape = requested;
    // Taken before deliver fills in the shape, after which a size from the first picture looks
    // like a requested one.
    const bool first_sets_size = shape.width == 0 && shape.height == 0;
    auto deliver = [&](const Picture& picture) {
        if (shape.width == 0) shape.width = picture.width, shape.height = picture.height;
        if (picture.width == shape.width && picture.height == shape.height) return frame(picture);
        if (shape.fit) {
            // Scaling works on colours.
            Picture coloured;
            // An indexed picture may come with its entries alone. The copy that gets colours is
            // made only then, as the picture itself is const.
            const bool uncoloured = picture.indexed && picture.rgb.empty();
            if (uncoloured) coloured = picture, picture_fill_rgb(&coloured);
            Picture fitted = picture_fit(uncoloured ? coloured : picture, shape.width, shape.height,
                                         shape.aspect, shape.levels);
            // The delay is carried over by hand; the survey counts delays to decide whether every
            // frame has one.
            fitted.delay_cs = picture.delay_cs;
            return frame(fitted);
        }
        *error = source + ": " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                 ", not " + std::to_string(shape.width) + "x" + std::to_string(shape.height) +
                 (first_sets_size ? " like the first picture" : "") + " (--fit scales it)";
        return false;
    };
    for (const std::string& path : inputs) {
        source = path;
        // Text left from before would turn an early stop below into a failure.
        error->clear();
        const ImageKind kind = image_kind(path, error);
        switch (kind) {
            case ImageKind::PNG:
            case ImageKind::JPEG: {
                Picture picture;
                const bool read = kind == ImageKind::PNG ? png_read_picture(path, &picture, error, indexed)
                                                         : jpeg_read_picture(path, &picture, error);
                if (!read) return false;
                // False with no text means the callback has had enough, which counts as success.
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
                const auto deliver_change = [&](const Picture& screen, const PictureRect& changed) {
                    // deliver can handle these screens: they are passed as they are, set the size,
                    // or are refused.
                    if (!shape.fit || first_sets_size ||
                        (screen.width == shape.width && screen.height == shape.height)) {
                        return deliver(screen);
                    }
                    if (fitted.rgb.empty()) {
                        fitted = picture_fit(screen, shape.width, shape.height, shape.aspect, shape.levels);
                    } else {
                        // Builds on the result of the previous image, so every change must arrive
                        // here in order; a skipped one would leave old pixels outside the next
                        // rectangle.
                        picture_fit_update(screen, changed, shape.aspect, &fitted, shape.levels);
                    }
                    fitted.delay_cs = screen.delay_cs;
                    // The same picture is changed again for the next image, so a callback that
                    // keeps a frame must copy it.
                    return frame(fitted);
                };
                return gif_read_changes(path, deliver_change, error) && error->empty();
            }
            // image_kind has already put the reason in the error.
            default:
                return false;
        }
    }
    return true;
}
