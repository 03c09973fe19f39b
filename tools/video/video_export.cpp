// SPDX-License-Identifier: MIT
#include "tools/video/video_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/listing/readable_text.h"
#include "tools/outputs/file_identity.h"
#include "tools/outputs/file_names.h"
#include "tools/outputs/output_kind.h"
#include "tools/outputs/replacing_output.h"
#include "tools/video/video_audio.h"
#include "tools/video/video_frames.h"
#include "tools/video/video_output.h"
#include "tools/video/video_progress.h"
#include "tools/video/video_track.h"
#include "tools/video/video_voice.h"

namespace {

// Turns an animation and an optional voice into one video file, or a stream on standard output.
// video_export first settles what can be refused: the container, clashes with the inputs, the
// options, the timeline and the picture size. plan_timeline fixes the end and the number of
// frames, and the later steps share them. write_tracks then pulls picture packets one by one and
// lets the sound catch up before it writes each, with both going through one VideoOutput. A named
// file is committed only once the muxer has finished.
struct PacketRelease {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketOwner = std::unique_ptr<AVPacket, PacketRelease>;

// Frees an encoder context whichever way its owner goes out of scope. The pointer is passed by
// value, so the null that FFmpeg writes back lands in the local copy.
struct CodecRelease {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecOwner = std::unique_ptr<AVCodecContext, CodecRelease>;

double cycles_to_seconds(int64_t cycles) {
    return static_cast<double>(cycles) / TIMER_HZ;
}

// The longest video the user's bounds allow, in seconds; infinity when
// no bound was given.
double bound_seconds(const VideoExportRequest& request, const VideoSchedule& schedule) {
    double bound = std::numeric_limits<double>::infinity();
    if (request.max_seconds > 0) bound = request.max_seconds;
    // The instant of the frame after the last, in floating point: a bound
    // far beyond any file must not overflow.
    if (request.max_frames > 0) {
        // The interval is a fraction of timer cycles: at 5/2 cycles a frame, 100 frames end at
        // cycle 250. The smaller of the two bounds wins when both are given.
        bound = std::min(bound, static_cast<double>(request.max_frames) *
                                    static_cast<double>(schedule.interval_cycles_num) /
                                    static_cast<double>(schedule.interval_cycles_den) / TIMER_HZ);
    }
    return bound;
}

std::string too_long(const std::string& what, double seconds) {
    return output_too_long_text(what, seconds, "a video export", "--max-seconds S or --max-frames N");
}

// Frames shown and the end, from the voice's length or the passes asked for,
// cut where the user's bounds say; beyond the default bound, a refusal.
bool plan_timeline(const VideoExportRequest& request, VideoSource& source, VideoTimeline& timeline,
                   VideoVoiceMeasure& voice, std::string& error) {
    // The order of the checks decides which reason the user sees: an empty file first, then a
    // speed without times, and only then a length that is too great.
    VideoFrames frames;
    if (!frames.open(request.animation, error)) return false;
    source = frames.source();
    // The file's own timing is the start; a speed replaces it, and a frame rate replaces either,
    // being applied last.
    timeline.schedule = video_source_schedule(source);
    if (request.pace.speed > 0)
        timeline.schedule =
            video_schedule_for(timeline.schedule.frames, static_cast<int16_t>(request.pace.speed));
    if (request.pace.fps > 0)
        timeline.schedule = video_schedule_for_fps(timeline.schedule.frames, request.pace.fps);
    // Has to come before the timing is used: with no frames there is nothing to place in time.
    if (timeline.schedule.frames == 0) {
        error = request.animation + ": " + FLIC_NO_FRAMES_TEXT;
        return false;
    }
    if (!video_schedule_usable(timeline.schedule)) {
        // A damaged file gets the reason every command gives it, before what the export cannot do.
        if (const std::string problem = flic_play_problem(request.animation.c_str()); !problem.empty()) {
            error = request.animation + ": " + problem;
            return false;
        }
        error = request.animation + ": speed " + std::to_string(source.speed) +
                " shows frames without waiting, as fast as they decode, so they have no times to export"
                " (--fps F or --speed N gives them some)";
        return false;
    }
    const double bound = bound_seconds(request, timeline.schedule);
    const bool bounded = std::isfinite(bound);
    // Without a voice the measure stays at zero frames, and video_export opens no audio encoder.
    voice = VideoVoiceMeasure{0, false, false};
    if (request.voice.empty()) {
        timeline.frames_shown = video_schedule_frames_in_passes(timeline.schedule, request.loops);
        // Frames count from 0, so the instant of frame number frames_shown is where the last shown
        // frame ends.
        timeline.end_cycles = video_schedule_instant_cycles(timeline.schedule, timeline.frames_shown);
        const double seconds = cycles_to_seconds(timeline.end_cycles);
        // The default limit applies only when the user gave no bound; any bound, however long,
        // lifts it.
        if (!bounded && seconds > OUTPUT_UNBOUNDED_SECONDS_MAX) {
            error = too_long(request.animation + ": the animation", seconds);
            return false;
        }
        // An infinite bound never gets in here, so llround is not handed infinity. The last frame
        // may be cut short, since the end is the bound itself and not the start of a frame.
        if (seconds > bound) {
            timeline.end_cycles = std::llround(bound * TIMER_HZ);
            timeline.frames_shown =
                std::min(timeline.frames_shown,
                         video_schedule_frames_before(timeline.schedule, timeline.end_cycles, TIMER_HZ));
        }
    } else {
        double longest = 0;
        // Asked before measuring, which plays the voice, so that one far too long is refused
        // without that work.
        if (!video_voice_longest_seconds(request.voice, longest, error)) return false;
        if (!bounded && longest > OUTPUT_UNBOUNDED_SECONDS_MAX) {
            error = too_long(request.voice + ": the voice", longest);
            return false;
        }
        // Measuring plays the voice: a bound keeps that from playing further.
        const double bound_frames = bound * VIDEO_AUDIO_RATE_HZ;
        // The comparison catches infinity as well as bounds too large to convert to 64 bits.
        // Otherwise the limit is rounded up with one to spare: 10.2 sample frames become 12.
        const int64_t max_frames =
            bound_frames >= 0x1p62 ? INT64_MAX : static_cast<int64_t>(std::ceil(bound_frames)) + 1;
        if (!video_voice_measure(request.voice, VIDEO_AUDIO_RATE_HZ, max_frames, voice, error)) return false;
        if (voice.frames == 0) {
            error = request.voice + ": the voice plays no sound, so the player shows no frame";
            return false;
        }
        if (voice.endless) {
            std::fprintf(stderr, "flitool export: %s: a repeat without end plays once here\n",
                         request.voice.c_str());
        }
        // The measure may have run slightly past the bound, so the voice is cut to it here. An
        // unbounded export keeps the full length, as infinity is never the smaller.
        if (bound_frames < static_cast<double>(voice.frames)) voice.frames = std::llround(bound_frames);
        timeline.frames_shown =
            video_schedule_frames_before(timeline.schedule, voice.frames, VIDEO_AUDIO_RATE_HZ);
        // The nearest cycle to the last sample's end.
        timeline.end_cycles = (voice.frames * TIMER_HZ + VIDEO_AUDIO_RATE_HZ / 2) / VIDEO_AUDIO_RATE_HZ;
    }
    // The bound in seconds was rounded to whole cycles or samples, which could let in one frame
    // more than asked for. This holds the count to the number given.
    if (request.max_frames > 0) timeline.frames_shown = std::min(timeline.frames_shown, request.max_frames);
    // Instants are worked out in 64 bits; a hostile speed and length must not overflow them.
    if (timeline.frames_shown > (INT64_MAX / 4) / timeline.schedule.interval_cycles_num) {
        error = request.animation + ": speed " + std::to_string(source.speed) +
                " over so many frames is too long to export";
        return false;
    }
    timeline.passes_repeat = false;
    // Whether passes look alike matters only when more than one is shown. The order of the two
    // conditions skips the check for a single pass, where passes_repeat stays false.
    if (timeline.frames_shown > timeline.schedule.frames &&
        !video_frames_repeat_each_pass(request.animation, timeline.passes_repeat, error)) {
        return false;
    }
    return true;
}

// Before a long encode a user at a terminal sees what is coming.
void note_plan(const std::string& output, const VideoTimeline& timeline, const VideoLayout& layout) {
    // Nothing is printed when standard error goes to a file or a pipe, so logs of scripts stay
    // short.
    if (!isatty(STDERR_FILENO)) return;
    std::fprintf(stderr,
                 "flitool export: %s: writing %s of video, %lld frames of %d x %d; "
                 "--max-seconds S or --max-frames N writes less\n",
                 output.c_str(), duration_text(cycles_to_seconds(timeline.end_cycles), 1).c_str(),
                 static_cast<long long>(timeline.frames_shown), layout.frame_width, layout.frame_height);
}

// Writes the picture track with the sound woven in by time. Each frame
// lasts until the next one starts, the last until the end.
bool write_tracks(const VideoTimeline& timeline, VideoTrack& pictures, VideoAudioTrack* sound,
                  VideoOutput& output, VideoExportSummary& summary, std::string& error) {
    VideoProgress progress(cycles_to_seconds(timeline.end_cycles), timeline.frames_shown);
    // Two packets are needed because a picture's duration is known only when the following one
    // arrives: `held` waits for its end while `next` is being fetched.
    PacketOwner held(av_packet_alloc()), next(av_packet_alloc());
    if (!held || !next) {
        error = "out of memory";
        return false;
    }
    bool holding = false;
    for (;;) {
        const bool more = pictures.next(next.get(), error);
        // False with an empty error is the normal end of the pictures. The caller therefore has to
        // pass in an empty error, or old text would turn the end into a failure.
        if (!more && !error.empty()) return false;
        if (holding) {
            const int64_t end = more ? next->pts : timeline.end_cycles;
            // With timestamps 0, 7 and 14 and an end at cycle 20, the durations are 7, 7 and 6.
            held->duration = end - held->pts;
            // The sound is brought up to this picture's end before the picture is written, so the
            // two tracks stay close together in the file. A player then need not buffer far ahead.
            if (sound != nullptr && !sound->write_until(cycles_to_seconds(end), output, error)) return false;
            if (!output.write(held.get(), VideoOutput::VIDEO, error)) return false;
            // Emptied before the move below, which overwrites its target without releasing what it
            // held.
            av_packet_unref(held.get());
            ++summary.frames;
            progress.update(cycles_to_seconds(end),
                            std::min(video_schedule_shown_at(timeline.schedule, end), timeline.frames_shown));
        }
        if (!more) break;
        // Leaves `next` blank and ready for the next round.
        av_packet_move_ref(held.get(), next.get());
        holding = true;
    }
    progress.finish();
    // Writes the sound that remains after the last picture and flushes its encoder. This must
    // happen before the caller finishes the output.
    return sound == nullptr || sound->finish(output, error);
}

// Whether a video can go to standard output: a container the muxer writes
// in one pass, never seeking back, and a pipe or file to take it.
bool standard_output_takes(const VideoExportRequest& request, VideoContainer& container, std::string& error) {
    // There is no file name to take an extension from, so the format has to be given.
    if (request.to.empty()) {
        error = "-: give --to mkv or --to webm for a video on standard output";
        return false;
    }
    // The dash stands in for a name, since video_container_for wants more than the bare extension:
    // "mkv" is looked up as "-.mkv". MP4 and MOV are found too, and then refused by the second
    // half of the test.
    if (!video_container_for("-." + request.to, container) ||
        (container != VideoContainer::MKV && container != VideoContainer::WEBM)) {
        error = request.to +
                ": standard output takes gif, mkv or webm (an MP4 or MOV file is finished by "
                "writing back into its start)";
        return false;
    }
    error = standard_output_refusal();
    return error.empty();
}

}  // namespace

bool video_export(const VideoExportRequest& request, VideoExportSummary& summary, std::string& error) {
    // Applies to the whole process and not just this export: FFmpeg's warnings and notes are
    // silenced, its errors still show.
    av_log_set_level(AV_LOG_ERROR);
    VideoContainer container{};
    const bool to_standard_output = names_standard_output(request.output);
    if (to_standard_output) {
        if (!standard_output_takes(request, container, error)) return false;
    } else if (!video_container_for(request.output, container)) {
        error = request.output + ": flitool export writes " + video_container_list();
        return false;
    }
    // The voice joins the list only when there is one, so an empty path is never compared with the
    // output.
    std::vector<std::string> inputs{request.animation};
    if (!request.voice.empty()) inputs.push_back(request.voice);
    // Asked before anything is opened for writing. Standard output has no name that could clash,
    // so both this check and the next are passed over for it.
    if (std::string clash = to_standard_output ? "" : output_replaces_input(request.output, inputs);
        !clash.empty()) {
        error = std::move(clash);
        return false;
    }
    if (std::string kept = to_standard_output
                               ? ""
                               : existing_output_refusal(request.output, OutputKind::VIDEO, request.force);
        !kept.empty()) {
        error = std::move(kept);
        return false;
    }
    VideoCodecPlan plan{};
    // Comes before the timeline because it needs no file, while planning may have to play the
    // whole voice.
    if (!video_codec_plan(container, request.encode, plan, error)) return false;
    VideoSource source{};
    VideoTimeline timeline{};
    VideoVoiceMeasure voice{};
    if (!plan_timeline(request, source, timeline, voice, error)) return false;
    VideoLayout layout{};
    if (!video_layout_for(request.size, source, layout, error)) return false;
    note_plan(request.output, timeline, layout);

    // Both encoders need this when they are opened, which is before the muxer itself exists, so it
    // is worked out from the muxer's name.
    const bool global_header = VideoOutput::wants_global_header(plan.muxer);
    VideoTrack pictures;
    if (!pictures.begin(request.animation, timeline, plan, request.encode, layout, global_header, error))
        return false;
    // Declared before `sound`, which keeps a plain pointer to the encoder, so that the encoder is
    // destroyed after it.
    CodecOwner audio_encoder;
    VideoAudioTrack sound;
    if (!request.voice.empty()) {
        // A voice measured as mono gets a single channel, which also halves the bit rate of a
        // lossy encoder.
        const int channels = voice.stereo ? 2 : 1;
        audio_encoder.reset(
            video_open_audio_encoder(plan, VIDEO_AUDIO_RATE_HZ, channels, global_header, error));
        if (!audio_encoder || !sound.begin(request.voice, audio_encoder.get(), voice.frames, error))
            return false;
    }

    // Created only after the encoders have opened, so the failures above happen before there is an
    // output file. It stays empty for standard output.
    std::optional<ReplacingOutput> file;
    if (!to_standard_output) {
        file.emplace(request.output);
        if (!file->ready()) {
            error = file->error();
            return false;
        }
    }
    {
        // Lives in a block of its own so that it is gone before the commit below. The file,
        // declared outside, outlives it and keeps the descriptor open while the muxer uses the
        // path.
        VideoOutput output;
        // The muxer writes, and reopens to move its index, the very file the
        // descriptor made, never whatever may stand at a name. Standard
        // output goes through libavformat's pipe, which it never seeks.
        const std::string path =
            to_standard_output ? "pipe:1" : "/proc/self/fd/" + std::to_string(file->fd());
        // The path reads like /proc/self/fd/5, which would tell a user nothing, so a readable name
        // goes along with it.
        const std::string name = to_standard_output ? "standard output" : request.output;
        if (!output.begin(path, name, plan.muxer, pictures.encoder(), audio_encoder.get(), error) ||
            !write_tracks(timeline, pictures, request.voice.empty() ? nullptr : &sound, output, summary,
                          error) ||
            !output.finish(error)) {
            return false;
        }
    }
    // Reached only when the tracks are written and the muxer has finished; the earlier returns
    // leave the output uncommitted.
    if (file && !file->commit()) {
        error = file->error();
        return false;
    }
    // These are filled in only on success. summary.frames is different: write_tracks counts it up
    // packet by packet, so it starts from whatever the caller left in it.
    summary.seconds = cycles_to_seconds(timeline.end_cycles);
    summary.frames_shown = timeline.frames_shown;
    summary.pictures_encoded = pictures.pictures_encoded();
    summary.width = layout.frame_width;
    summary.height = layout.frame_height;
    summary.codecs =
        request.voice.empty() ? plan.video_name : std::string(plan.video_name) + " + " + plan.audio_name;
    return true;
}
