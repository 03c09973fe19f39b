// SPDX-License-Identifier: MIT
#include "tools/make/animation_writers.h"

#include <unistd.h>

#include <cstring>
#include <optional>
#include <vector>

#include "anim/errors.h"
#include "anim/fli_format.h"
#include "anim/flic_reader.h"
#include "anim/screen.h"
#include "animwrite/create.h"
#include "animwrite/flc_create.h"
#include "animwrite/pack.h"
#include "pcsvc/file_services.h"
#include "tools/make/frame_pack_pool.h"
#include "tools/make/screen_owner.h"
#include "tools/outputs/replacing_output.h"

// Writes the pictures of a feed to an animation file, as a full-screen FLI or as an FLC of the
// pictures' own size. The feed hands each picture to encode, which turns it into palette indices,
// fills the pool's next pixel and colour buffers and submits them, again for each repeat in the
// timing. The pool packs every frame against the one before and passes the records to the write
// callback, which keeps the outcome in result. Commit comes last, after all records are written
// and the file is finished, so a failure before it leaves the output's name untouched.
std::string write_animation(const MakeOptions& options, const FrameFeed& feed, AnimationQuantizer* quantizer,
                            const FrameSurvey& survey, int32_t frames, const DelayTiming& timing,
                            ProgressLine* progress) {
    ReplacingOutput output(options.output);
    // The library's text for a file that cannot be made, and the host's reason.
    if (!output.ready()) return std::string(anim_error_text(ERR_CREATE)) + ": " + output.error();
    FliHeader header{};
    // The handle works on a duplicate descriptor, so that HandleCloser can close it on every
    // return below while output keeps its own.
    const FileHandle handle = file_adopt(dup(output.fd()));
    if (handle == 0) return options.output + ": " + anim_error_text(ERR_CREATE);
    struct HandleCloser {
        FileHandle handle;
        ~HandleCloser() { file_close(handle); }
    } closer{handle};
    const ErrCode begun = anim_begin(handle, &header, static_cast<int16_t>(timing.speed));
    if (begun < 0) return options.output + ": " + anim_error_text(begun) + output.short_write_reason();

    ScreenOwner current(screen_alloc_full()), spare(screen_alloc_full());
    ErrCode result = current && spare ? ERR_OK : ERR_NO_MEMORY;
    // Without previous pixels there is nothing to take a difference from, so that frame is packed
    // whole as FLI_BRUN; the others hold the lines changed since the frame before, as FLI_LC.
    const auto pack = [](uint8_t* record, const uint8_t* previous_pixels, const uint8_t* previous_map,
                         const uint8_t* pixels, const uint8_t* map) {
        return pack_frame(record, previous_pixels, previous_map, pixels, map,
                          previous_pixels == nullptr ? FLI_BRUN : FLI_LC);
    };
    // Called from the pool's writing thread. The pool learns just success or failure; the code
    // itself stays in result for the message at the end.
    const auto write = [&](const uint8_t* record, uint32_t length) {
        result = anim_write_record(handle, &header, record, length, 1);
        progress->wrote_one();
        return result == ERR_OK;
    };
    // Declared after the handle, the header and result, which its callbacks refer to, so it is
    // destroyed before them.
    FramePackPool pool(pack_thread_count(options.threads, FLI_PIXEL_BYTES, FRAME_BUF_SIZE), FLI_PIXEL_BYTES,
                       FRAME_BUF_SIZE, pack, write);
    int32_t pictures = 0;
    std::string error;
    progress->start_writing(timing.frames);
    const auto encode = [&](const Picture& frame) {
        // Refuses a picture beyond the surveyed number or one that does not match the survey. The
        // first test also keeps the index into timing.repeats below frames.
        if (pictures == frames || !frame_fits_survey(frame, survey)) return false;
        // With a shared palette the picture's indices already refer to the file's colours;
        // otherwise the quantizer maps them to its own palette.
        if (survey.shared_palette) {
            std::memcpy(current->pixels, frame.indices.data(), FLI_PIXEL_BYTES);
        } else {
            quantizer->remap(frame, options.dither, current->pixels);
        }
        const ColorMap& palette = file_palette(survey, *quantizer);
        std::memcpy(current->color_map, palette.data(), FLI_COLOR_MAP_BYTES);
        // A picture shown for longer is the same frame again.
        bool submitted = true;
        // Each round fills the pool's buffers anew from current, since what has been submitted
        // belongs to the pool. A count of 3 gives three equal frames in a row.
        for (int32_t repeat = 0; repeat < timing.repeats[static_cast<size_t>(pictures)] && submitted;
             ++repeat) {
            std::memcpy(pool.next_pixels(), current->pixels, FLI_PIXEL_BYTES);
            std::memcpy(pool.next_map(), current->color_map, FLI_COLOR_MAP_BYTES);
            submitted = pool.submit();
        }
        ++pictures;
        return submitted;
    };
    // A failed read leaves its reason in `error`; a failed write, in `result`.
    const bool read = result == ERR_OK && feed(encode, &error);
    // Once every record is in, the writing thread is done with the file and
    // with `result`.
    pool.finish();
    // Set just when reading and writing both went well, so that it does not hide the real reason
    // for a short count.
    if (read && result == ERR_OK && pictures != frames)
        error = "the input files changed while they were read";
    // At this point current still holds the last picture encoded. The step is skipped after any
    // failure.
    if (result == ERR_OK && error.empty()) result = anim_finish(handle, &header, current.get(), spare.get());
    if (!error.empty()) return error;
    if (result < 0) return options.output + ": " + anim_error_text(result) + output.short_write_reason();
    if (!output.commit()) return output.error();
    return "";
}

// Unlike write_animation, this creates the file and the pool at the first picture, when the size
// is known, and sends the ring frame through the pool as one more frame.
std::string write_flc_animation(const MakeOptions& options, const FrameFeed& feed,
                                AnimationQuantizer* quantizer, const FrameSurvey& survey, int32_t frames,
                                const DelayTiming& timing, ProgressLine* progress) {
    ReplacingOutput output(options.output);
    if (!output.ready()) return std::string(anim_error_text(ERR_CREATE)) + ": " + output.error();
    // The writer opens its file by name. This name reaches the file just
    // made through its descriptor, whatever stands at its path meanwhile.
    const std::string made = "/proc/self/fd/" + std::to_string(output.fd());
    FlcWriter writer{};
    struct WriterRelease {
        FlcWriter* writer;
        // This also runs when no picture ever came and flc_create was not called, so flc_release
        // has to accept a zeroed writer.
        ~WriterRelease() { flc_release(writer); }
    } release{&writer};
    const auto write_failure = [&](ErrCode code) {
        // The writer's own descriptor stopped at the end of what it wrote.
        lseek(output.fd(), 0, SEEK_END);
        return options.output + ": " + flic_error_text(code) + output.short_write_reason();
    };
    ErrCode result = ERR_OK;
    size_t picture_bytes = 0;
    // After the frames comes the ring frame, from the last picture to the first.
    int32_t records = 0;
    const auto write = [&](const uint8_t* record, uint32_t length) {
        // Records count from 0: with timing.frames at 10, records 0 to 9 are frames and record 10
        // is the ring frame. That last one also finishes the file and is left out of the progress,
        // which was started with 10.
        const bool ring = records++ == timing.frames;
        result =
            ring ? flc_finish_with_ring(&writer, record, length) : flc_write_record(&writer, record, length);
        if (!ring) progress->wrote_one();
        return result == ERR_OK;
    };
    std::optional<FramePackPool> pool;
    std::vector<uint8_t> first_pixels, repeated_pixels;
    // On failure the code is in result and the pool stays empty, which is why the pool is tested
    // before it is finished.
    const auto start = [&] {
        const int32_t width = survey.width, height = survey.height;
        result = flc_create(made.c_str(), width, height, static_cast<uint32_t>(timing.speed), &writer);
        if (result < 0) return false;
        picture_bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
        const auto record_bytes = static_cast<size_t>(flc_frame_buffer_bytes(width, height));
        // Width and height are captured by value because the pool goes on packing after start has
        // returned and its locals are gone.
        const auto pack = [width, height](uint8_t* record, const uint8_t* previous_pixels,
                                          const uint8_t* previous_map, const uint8_t* pixels,
                                          const uint8_t* map) {
            return flc_pack_frame(record, previous_pixels, previous_map, pixels, map, width, height);
        };
        pool.emplace(pack_thread_count(options.threads, picture_bytes, record_bytes), picture_bytes,
                     record_bytes, pack, write);
        first_pixels.resize(picture_bytes);
        return true;
    };
    int32_t pictures = 0;
    std::string error;
    progress->start_writing(timing.frames);
    const auto encode = [&](const Picture& frame) {
        if (pictures == frames || !frame_fits_survey(frame, survey)) return false;
        if (pictures == 0 && !start()) return false;
        // The picture is made directly in the pool's buffer, which must not be read once
        // submitted; the copies for the ring frame and the repeats are therefore taken before the
        // first submit.
        uint8_t* pixels = pool->next_pixels();
        if (survey.shared_palette) {
            std::memcpy(pixels, frame.indices.data(), picture_bytes);
        } else {
            quantizer->remap(frame, options.dither, pixels);
        }
        const ColorMap& palette = file_palette(survey, *quantizer);
        std::memcpy(pool->next_map(), palette.data(), FLI_COLOR_MAP_BYTES);
        if (pictures == 0) std::memcpy(first_pixels.data(), pixels, picture_bytes);
        // A picture shown for longer is the same frame again.
        const int32_t repeats = timing.repeats[static_cast<size_t>(pictures)];
        // A picture shown once, the case of a count of 1, needs no second copy.
        if (repeats > 1) repeated_pixels.assign(pixels, pixels + picture_bytes);
        ++pictures;
        bool submitted = pool->submit();
        for (int32_t repeat = 1; repeat < repeats && submitted; ++repeat) {
            std::memcpy(pool->next_pixels(), repeated_pixels.data(), picture_bytes);
            std::memcpy(pool->next_map(), palette.data(), FLI_COLOR_MAP_BYTES);
            submitted = pool->submit();
        }
        return submitted;
    };
    // A failed read leaves its reason in `error`; a failed write, in `result`.
    const bool read = feed(encode, &error);
    if (read && error.empty() && result == ERR_OK && pictures == frames) {
        // The first picture is submitted after the last, so the pool packs the difference between
        // the two as it does for any neighbouring frames.
        std::memcpy(pool->next_pixels(), first_pixels.data(), picture_bytes);
        std::memcpy(pool->next_map(), file_palette(survey, *quantizer).data(), FLI_COLOR_MAP_BYTES);
        pool->submit();
    }
    // Once every record is in, the writing thread is done with the file and
    // with `result`.
    if (pool) pool->finish();
    if (read && result == ERR_OK && pictures != frames)
        error = "the input files changed while they were read";
    // A reading error goes first, as it explains why the file was left incomplete; write_failure
    // adds the output's name and the reason for a short write.
    if (!error.empty()) return error;
    if (result < 0) return write_failure(result);
    if (!output.commit()) return output.error();
    return "";
}
