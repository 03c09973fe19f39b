// SPDX-License-Identifier: MIT
// Reading back what flitool export wrote, through libavformat and
// libavcodec: every frame with its time, every sound sample, the streams'
// shape; and the fixtures the video export tests share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "tests/fli_fixture.h"
#include "voc/voc_write.h"

struct DecodedFrame {
    double seconds;
    std::vector<uint8_t> planes;  // the picture in the format asked for, planes one after another
};

struct DecodedFile {
    int width = 0, height = 0;
    int sample_aspect_num = 0, sample_aspect_den = 0;
    AVPixelFormat coded_format = AV_PIX_FMT_NONE;
    std::string video_codec, audio_codec;
    int sample_rate = 0, channels = 0;
    std::vector<DecodedFrame> frames;
    std::vector<int16_t> samples;  // interleaved
    std::vector<double> packet_seconds;
    bool ok = false;
    std::string error;
};

// Decodes the file. Frames are converted to `format` (with BT.709 limited
// range for YUV); `keep_frames` false keeps only their times.
DecodedFile decode_export(const std::string& path, AVPixelFormat format, bool keep_frames = true);

// The RGB picture as the player shows it, each pixel `repeat_x` by `repeat_y`.
std::vector<uint8_t> shown_rgb(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& colors,
                               int repeat_x, int repeat_y);

// A picture of any size in a frame of `frame_width` x `frame_height` (black
// beyond it), each pixel `repeat_x` x `repeat_y`; 6-bit levels widened as the
// player widens them, 8-bit ones as they are.
struct PictureShape {
    int width, height, repeat_x, repeat_y, frame_width, frame_height;
    bool levels_8bit;
};
std::vector<uint8_t> picture_rgb(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& colors,
                                 const PictureShape& shape);

// A small FLC made with our writer: `frames` pictures of `width` x
// `height` with 8-bit levels (frame 3 the same as frame 2, so it is held),
// `speed_ms` apart, closed by a ring frame; aspect fields set to dx:dy when
// they are given.
bool write_test_flc(const std::string& path, int width, int height, int frames, uint32_t speed_ms,
                    uint16_t aspect_dx = 0, uint16_t aspect_dy = 0);

// The frames the play loop shows from a file through the general reader:
// `count` pictures (pixels, then the 768-byte map) in play order.
struct FlicShown {
    std::vector<uint8_t> pixels, colors;
};
std::vector<FlicShown> flic_frames_in_play_order(const std::string& path, int64_t count);

// The samples of a 16-bit PCM WAV file.
std::vector<int16_t> wav_samples(const std::string& path, int& channels);

// An 8-bit mono sound block of `frames` samples at time constant `tc`:
// starts at full level, then a falling saw, then back at the middle.
std::vector<uint8_t> burst_samples(int frames);

// A voice with every block kind that plays or is passed over: sound,
// continuation, silence, a repeat of sound and silence, a marker and text.
// `repeats` is the repeat's count (plays count + 1 times).
VocBytes mixed_voice(uint8_t time_constant, uint16_t repeats, int burst_frames, uint32_t silence_frames);

// A few distinct pictures, with one held for two frames.
std::vector<FixtureImage> held_frame_images();

// Runs `command` through the shell; its standard output.
std::string shell_output(const std::string& command);
