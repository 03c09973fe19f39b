// SPDX-License-Identifier: MIT
// A voice file's sound as the player's voice driver plays it, at one output
// rate: decoded block by block (silence as the held level, repeats played
// out, markers and text passed over), resampled once, in stereo. A marker
// of 0 ends it there, as the player stops at a status of 0. An endless
// repeat plays once, or the sound would never end. Any other sound file
// flitool play takes (WAV, FLAC, Ogg, MP3) is decoded whole and goes
// through the same resampler as one run at its own rate.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "tools/media/sound_file_read.h"
#include "voc/voc_render.h"
#include "voc/voc_resample.h"

class VideoVoice {
public:
    VideoVoice();
    ~VideoVoice();
    VideoVoice(const VideoVoice&) = delete;
    VideoVoice& operator=(const VideoVoice&) = delete;

    // False with a one-line reason when the file cannot be read or is
    // neither a Creative Voice File nor a sound file libsndfile reads.
    bool open(const std::string& path, uint32_t rate_hz, std::string& error);
    // Up to `capacity` stereo frames into `out`: fewer only at the end (0
    // after it), -1 when the file fails to read.
    int32_t read(int16_t* out, int32_t capacity);
    // Set once an endless repeat, or stereo sound, has been met.
    bool met_endless_repeat() const { return met_endless_; }
    bool met_stereo() const { return met_stereo_; }

private:
    int32_t read_voc(int16_t* out, int32_t capacity);
    int32_t read_sound_file(int16_t* out, int32_t capacity);
    bool next_piece();

    int descriptor_ = -1;
    std::unique_ptr<uint8_t[]> window_;
    // A VOC file plays through the renderer, another sound file through
    // the resampler alone.
    std::unique_ptr<VocRenderer> renderer_;
    bool rendering_ = false;
    VocResampler resampler_{};
    bool resampling_ = false;
    bool playing_ = false;  // false: a file too short to hold sound, or the end
    bool finishing_ = false;
    bool failed_ = false;
    bool met_endless_ = false;
    bool met_stereo_ = false;
    // A sound file other than VOC: all of it, and the frames handed on.
    bool from_sound_file_ = false;
    SoundSamples sound_file_;
    int64_t sound_file_given_ = 0;
    // The sound file's piece being resampled, and the frames left of it.
    const int16_t* input_ = nullptr;
    int32_t input_frames_ = 0;
    uint8_t input_channels_ = 1;
    VocRate input_rate_{0, 1};
    uint64_t frames_out_ = 0;
    uint64_t stop_frame_ = ~uint64_t{0};
};

struct VideoVoiceMeasure {
    int64_t frames;  // at the output rate
    bool stereo;     // any of it; else both channels are always the same
    bool endless;    // it holds a repeat without end
};

// Plays the voice file once, up to `max_frames`, to measure it; false with a
// reason when it cannot be read.
bool video_voice_measure(const std::string& path, uint32_t rate_hz, int64_t max_frames,
                         VideoVoiceMeasure& measure, std::string& error);
// The longest the voice can play, without playing it: a VOC file's from its
// block list alone (a marker of 0 may end it sooner), so that a file of
// nested repeats is judged at once; another sound file's from the frame
// count libsndfile gives for it.
bool video_voice_longest_seconds(const std::string& path, double& seconds, std::string& error);
