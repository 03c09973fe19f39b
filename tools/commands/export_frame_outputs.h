// SPDX-License-Identifier: MIT
// What flitool export writes from the frames of a FLIC file: an animated
// GIF, one indexed PNG per frame or for one frame, and a contact sheet.
// The pictures keep the file's own pixels; the sheet's thumbnails take the
// shape the player shows. Deep-colour files give RGB PNG files, and GIF
// frames each quantized to a palette of their own.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tools/media/contact_sheet.h"
#include "tools/media/flic_records.h"
#include "tools/media/gif_io.h"
#include "tools/media/gif_timing.h"
#include "tools/media/picture.h"
#include "tools/outputs/frame_set_output.h"
#include "tools/outputs/replacing_output.h"
#include "tools/play/play_view.h"

// What the output name asks for.
enum class ExportTarget { NONE, GIF, FOLDER, ONE_PNG };

// The target `output` names; on a name that cannot be written, NONE with
// the reason in `error`.
ExportTarget export_target(const std::string& output, bool one_frame, std::string* error);

// The size of the pictures and how they are shown.
struct ExportShape {
    int32_t width, height;
    ViewSize shown;
};

// One decoded frame as the outputs take it: entry numbers and their palette
// for an indexed picture, or 8-bit RGB for a deep-colour one.
struct ExportFrame {
    const uint8_t* indices = nullptr;
    ColorMap palette{};            // 8-bit levels
    const Picture* rgb = nullptr;  // set for deep-colour pictures only
};

// The frame `records` last read; a deep-colour one is converted into `rgb`.
ExportFrame export_frame(const FlicRecords& records, Picture* rgb);

// Everything one export writes. Each file is written beside its final name
// and takes that name only when every file is complete; the frames of a
// folder export take their places as one set.
class ExportOutputs {
public:
    ExportOutputs(std::string input, const ExportShape& shape, bool force)
        : input_(std::move(input)), shape_(shape), force_(force) {}

    // `frame` is the one frame a ONE_PNG target gets (0 for the first).
    bool open(ExportTarget target, const std::string& output, int32_t frame, const std::string& sheet,
              int32_t frames, std::string* error);
    // Frame `index` (0 for the first), on screen from `start_cs` hundredths after the first.
    bool add_frame(const ExportFrame& frame, int32_t index, int64_t start_cs, std::string* error);
    // The last frame stays on screen until `end_cs`.
    bool finish(int64_t end_cs, std::string* error);

    // The GIF's images as the timer chose them; nullptr without a GIF.
    const GifFrameTimer* gif_timer() const { return gif_timer_.get(); }

private:
    // One image: entry numbers and their palette, or RGB pixels (no palette).
    bool add_gif_image(std::span<const uint8_t> pixels, std::span<const uint8_t> palette, uint16_t delay_cs);

    // Declared in the order that lets each writer close before its file
    // is removed.
    std::string input_, gif_name_;
    ExportShape shape_;
    bool force_;
    int32_t png_frame_ = -1;
    std::optional<ReplacingOutput> gif_output_, png_output_, sheet_output_;
    std::optional<FrameSetOutput> frame_set_;
    std::unique_ptr<GifAnimationWriter> gif_;
    std::unique_ptr<GifFrameTimer> gif_timer_;
    std::unique_ptr<ContactSheetWriter> sheet_;
    Picture gif_rgb_;                   // a deep-colour image before it is quantized
    std::vector<uint8_t> gif_indices_;  // and as the GIF holds it
    std::string gif_error_;
};
