// SPDX-License-Identifier: MIT
#include "tools/make/frame_survey.h"

#include <string>

#include "anim/fli_format.h"
#include "tools/make/input_frames.h"

namespace {

// The frames in order, read again for the second pass: with their colours
// when the quantizer maps them, else their entries alone.
bool read_inputs(const MakeOptions& options, const FrameSurvey& survey, const FrameVisit& visit,
                 std::string* error) {
    return for_each_input_frame(options.inputs, options.shape, visit, error,
                                survey.shared_palette ? IndexedRead::ENTRIES : IndexedRead::WITH_RGB);
}

// The quantizer counts colours; a picture read for its entries alone gets
// them first.
bool count_colors(AnimationQuantizer* quantizer, const Picture& frame, std::string* error) {
    if (!frame.indexed || !frame.rgb.empty()) return quantizer->add_frame(frame, error);
    Picture coloured = frame;
    picture_fill_rgb(&coloured);
    return quantizer->add_frame(coloured, error);
}

// Looks at every frame once, handing each to `shared` while all so far index
// one palette; when they turn out not to share one, makes one for them all.
// Colours are counted only from the first frame that shows the palette is
// not shared; the frames before it are counted after, read again.
bool survey_frames(const MakeOptions& options, AnimationQuantizer* quantizer, FrameSurvey* survey,
                   ProgressLine* progress, const FrameVisit& shared, std::string* error) {
    int32_t first_counted = 0;
    survey->format = options.format;
    const bool read = for_each_input_frame(
        options.inputs, options.shape,
        [&](const Picture& frame) {
            progress->read_one();
            if (++survey->frames > MAX_FRAMES) {
                *error = "more than " + std::to_string(MAX_FRAMES) + " frames";
                return false;
            }
            if (survey->frames == 1) {
                survey->width = frame.width, survey->height = frame.height;
                if (options.format == MakeFormat::FLC &&
                    (frame.width > FLC_SIDE_MAX || frame.height > FLC_SIDE_MAX)) {
                    *error = options.inputs[0] + ": " + std::to_string(frame.width) + "x" +
                             std::to_string(frame.height) + ", larger than an FLC file's " +
                             std::to_string(FLC_SIDE_MAX) + " x " + std::to_string(FLC_SIDE_MAX) +
                             " (--size WxH with --fit scales it)";
                    return false;
                }
            }
            if (frame.delay_cs >= 0) survey->delays_cs.push_back(frame.delay_cs);
            if (!frame.indexed) {
                survey->shared_palette = false;
            } else if (survey->frames == 1) {
                survey->palette = palette_in_levels(frame, options.format);
            } else if (survey->shared_palette &&
                       palette_in_levels(frame, options.format) != survey->palette) {
                survey->shared_palette = false;
            }
            if (survey->shared_palette) return shared(frame);
            if (first_counted == 0) first_counted = survey->frames;
            return count_colors(quantizer, frame, error);
        },
        error, IndexedRead::ENTRIES);
    if (!read || !error->empty()) return false;
    if (first_counted > 1) {
        int32_t counted = 0;
        const bool caught_up = read_inputs(
            options, *survey,
            [&](const Picture& frame) {
                return ++counted < first_counted && quantizer->add_frame(frame, error);
            },
            error);
        if (!caught_up || !error->empty()) return false;
    }
    return survey->shared_palette || quantizer->make_palette(error);
}

}  // namespace

ColorMap palette_in_levels(const Picture& picture, MakeFormat format) {
    if (format == MakeFormat::FLC) return picture.palette;
    ColorMap levels{};
    for (size_t i = 0; i < 768; ++i) levels[i] = level_reduce_6bit(picture.palette[i]);
    return levels;
}

bool frame_fits_survey(const Picture& frame, const FrameSurvey& survey) {
    if (frame.width != survey.width || frame.height != survey.height) return false;
    return !survey.shared_palette ||
           (frame.indexed && palette_in_levels(frame, survey.format) == survey.palette);
}

// Every frame's palette: the one they share, or the one made for them.
const ColorMap& file_palette(const FrameSurvey& survey, const AnimationQuantizer& quantizer) {
    return survey.shared_palette ? survey.palette : quantizer.palette();
}

bool has_gif_delays(const FrameSurvey& survey) {
    return survey.delays_cs.size() == static_cast<size_t>(survey.frames);
}

std::string make_in_passes(const MakeOptions& options, AnimationQuantizer* quantizer, FrameSurvey* survey,
                           ProgressLine* progress,
                           const std::function<std::string(const FrameFeed&, int32_t frames)>& write) {
    const auto frames = static_cast<int32_t>(options.inputs.size());
    std::string error;
    if (options.inputs.size() > 1 && frames <= MAX_FRAMES) {
        bool surveyed = false;
        const FrameFeed survey_and_write = [&](const FrameVisit& encode, std::string* read_error) {
            surveyed = survey_frames(options, quantizer, survey, progress, encode, read_error);
            return surveyed;
        };
        error = write(survey_and_write, frames);
        if (!surveyed || survey->shared_palette) return error;
    } else {
        if (!survey_frames(
                options, quantizer, survey, progress, [](const Picture&) { return true; }, &error))
            return error;
    }
    const FrameFeed read_again = [&](const FrameVisit& encode, std::string* read_error) {
        return read_inputs(options, *survey, encode, read_error);
    };
    return write(read_again, survey->frames);
}
