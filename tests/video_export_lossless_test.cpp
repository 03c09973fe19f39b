// SPDX-License-Identifier: MIT
// Lossless exports read back frame by frame and sample by sample: every
// picture is the one our decoder gives for the frame the play loop shows
// then (each pixel repeated, the 6-bit levels widened as the player widens
// them), at the instant the schedule gives, and the sound is `flitool voc`'s
// WAV resampled to 48 kHz by our resampler, to the last sample.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "anim/fli_format.h"
#include "anim/reader.h"
#include "tests/media_fixture.h"
#include "tests/video_export_fixture.h"
#include "tools/video/video_schedule.h"
#include "voc/voc_resample.h"

namespace {

constexpr int16_t SPEED = 5;
// 1,000,000 / 90 Hz: an odd rate that no rounding may touch.
constexpr uint8_t TIME_CONSTANT = 0xA6;
constexpr int BURST_FRAMES = 2000;
constexpr uint32_t SILENCE_FRAMES = 1500;
constexpr uint16_t REPEATS = 2;  // three plays
// Burst and silence once before the repeat and three times in it: 14,000
// frames of 90 us, 1.26 s, which is 60,480 samples at 48 kHz.
constexpr int64_t INPUT_FRAMES = (BURST_FRAMES + SILENCE_FRAMES) * (1 + REPEATS + 1);
constexpr int64_t EXPECTED_SAMPLES = 60480;

struct Expected {
    int64_t ticks;  // in the container's time base
    std::vector<uint8_t> rgb;
};

// The frames the file must hold: the play loop's frames up to the voice's
// end, with a frame that looks like the one before folded into it.
std::vector<Expected> expected_frames(const std::string& fli, int64_t samples, int repeat_x, int repeat_y,
                                      int64_t ticks_per_second) {
    const int frames = static_cast<int>(held_frame_images().size());
    const std::vector<ReadFrame> records = read_fli_frames(fli, frames + 1);
    const VideoSchedule schedule = video_schedule_for(static_cast<uint16_t>(frames), SPEED);
    std::vector<Expected> expected;
    const int64_t shown = video_schedule_frames_before(schedule, samples, 48000);
    for (int64_t k = 0; k < shown; ++k) {
        const ReadFrame& record = records[static_cast<size_t>(video_schedule_record(schedule, k))];
        std::vector<uint8_t> rgb = shown_rgb(record.pixels, record.colors, repeat_x, repeat_y);
        if (!expected.empty() && expected.back().rgb == rgb) continue;
        const int64_t ticks = av_rescale_rnd(video_schedule_instant_cycles(schedule, k), ticks_per_second,
                                             TIMER_HZ, AV_ROUND_NEAR_INF);
        expected.push_back({ticks, std::move(rgb)});
    }
    return expected;
}

// The first `count` frames in the play loop's order, each record decoded
// onto what the one before left: the first record, then from the ring
// position again and again.
std::vector<ReadFrame> frames_in_play_order(const std::string& path, int64_t count) {
    std::vector<ReadFrame> frames;
    FliHeader header{};
    const int16_t opened = anim_open(path.c_str(), &header);
    EXPECT_GE(opened, 0);
    if (opened < 0) return frames;
    const auto handle = static_cast<FileHandle>(opened);
    Screen* screen = screen_alloc_full();
    screen_clear(screen);
    std::memset(screen->color_map, 0, 768);
    int32_t ring_position = 0;
    for (int64_t k = 0; k < count; ++k) {
        if (k > 0 && (k - 1) % header.frames == 0) file_seek(handle, ring_position, SEEK_FROM_START);
        EXPECT_EQ(anim_read_frame(handle, screen, 0), ERR_OK);
        if (k == 0) ring_position = file_tell(handle);
        frames.push_back({Bytes(screen->pixels, screen->pixels + 64000),
                          Bytes(screen->color_map, screen->color_map + 768)});
    }
    screen_free(screen);
    file_close(handle);
    return frames;
}

// `flitool voc`'s WAV of the voice, resampled to 48 kHz stereo at the
// voice's exact rate.
std::vector<int16_t> wav_at_48k(const std::string& wav) {
    int channels = 0;
    const std::vector<int16_t> in = wav_samples(wav, channels);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(static_cast<int64_t>(in.size()), INPUT_FRAMES);
    VocResampler resampler;
    voc_resample_begin(resampler, 48000);
    std::vector<int16_t> out(2 * 8192), all;
    const VocRate rate = voc_rate_from_time_constant(TIME_CONSTANT);
    const int16_t* next = in.data();
    int32_t left = static_cast<int32_t>(in.size());
    while (left > 0) {
        int32_t consumed = 0;
        const int32_t written = voc_resample(resampler, next, left, 1, rate, out.data(), 8192, consumed);
        all.insert(all.end(), out.begin(), out.begin() + 2 * written);
        next += consumed;
        left -= consumed;
    }
    int32_t written = 0;
    do {
        written = voc_resample_finish(resampler, out.data(), 8192);
        all.insert(all.end(), out.begin(), out.begin() + 2 * written);
    } while (written == 8192);
    return all;
}

TEST(VideoExportLossless, EveryFrameAndSampleIsThePlayersOwn) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int repeat_x, repeat_y;
        int64_t ticks_per_second;
        bool exact_sound;
    };
    const Case cases[] = {
        // The default Matroska export: FFV1 and FLAC, milliseconds.
        {"out.mkv", {}, 5, 6, 1000, true},
        // H.264 RGB and ALAC, timed in the timer's own cycles.
        {"out.mp4", {"--lossless", "--native"}, 1, 1, TIMER_HZ, true},
        // VP9 RGB; WebM holds no lossless sound.
        {"out.webm", {"--lossless", "--native"}, 1, 1, 1000, false},
    };
    const std::string dir = fixture_temp_dir();
    const std::string fli = dir + "/held.fli", voc = dir + "/voice.voc", wav = dir + "/voice.wav";
    ASSERT_TRUE(fixture_write_file(fli, fixture_animation(held_frame_images(), SPEED)));
    ASSERT_TRUE(fixture_write_file(voc, mixed_voice(TIME_CONSTANT, REPEATS, BURST_FRAMES, SILENCE_FRAMES)));
    const ProgramRun voc_run = run_flitool({"voc", voc, wav});
    ASSERT_EQ(voc_run.exit_status, 0) << voc_run.err;
    const std::vector<int16_t> stereo = wav_at_48k(wav);
    ASSERT_EQ(static_cast<int64_t>(stereo.size()), 2 * EXPECTED_SAMPLES);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir + "/" + c.name;
        std::vector<std::string> arguments{"export", fli, "--voice", voc};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(out);
        const ProgramRun run = run_flitool(arguments);
        ASSERT_EQ(run.exit_status, 0) << run.err;

        const DecodedFile decoded = decode_export(out, AV_PIX_FMT_RGB24);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        const std::vector<Expected> expected =
            expected_frames(fli, EXPECTED_SAMPLES, c.repeat_x, c.repeat_y, c.ticks_per_second);
        ASSERT_EQ(decoded.frames.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(std::llround(decoded.frames[i].seconds * static_cast<double>(c.ticks_per_second)),
                      expected[i].ticks)
                << "frame " << i;
            EXPECT_TRUE(decoded.frames[i].planes == expected[i].rgb) << "frame " << i;
        }
        if (!c.exact_sound) continue;
        // A mono voice is exported in mono: the left channel of the resampled WAV.
        ASSERT_EQ(decoded.channels, 1);
        ASSERT_EQ(static_cast<int64_t>(decoded.samples.size()), EXPECTED_SAMPLES);
        std::vector<int16_t> left(EXPECTED_SAMPLES);
        for (int64_t i = 0; i < EXPECTED_SAMPLES; ++i) left[i] = stereo[2 * i];
        EXPECT_TRUE(decoded.samples == left);
    }
}

// A ring frame that does not bring back the first picture: every pass
// after the first starts elsewhere, so each is encoded as it plays.
TEST(VideoExportLossless, PassesThatDifferFromTheFirstAreEncodedAsTheyPlay) {
    const std::vector<FixtureImage> images{fixture_test_image(1), fixture_test_image(2),
                                           fixture_test_image(3)};
    const FixtureImage elsewhere = fixture_test_image(9);
    FixtureBytes file = fixture_animation(images, SPEED, FixturePixelChunk::LC, false);
    std::vector<FixtureBytes> records;
    const std::vector<size_t> ends = fixture_record_ends(file);
    size_t start = 128;
    for (size_t end : ends) {
        records.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(start),
                             file.begin() + static_cast<std::ptrdiff_t>(end));
        start = end;
    }
    records.push_back(fixture_frame({fixture_chunk(FLI_COLOR, fixture_color_full(elsewhere.colors)),
                                     fixture_chunk(FLI_COPY, fixture_copy(elsewhere.pixels))}));
    const std::string dir = fixture_temp_dir();
    const std::string fli = dir + "/drifting.fli", voc = dir + "/voice.voc", out = dir + "/out.mkv";
    ASSERT_TRUE(fixture_write_file(fli, fixture_file(3, SPEED, records)));
    ASSERT_TRUE(fixture_write_file(voc, mixed_voice(TIME_CONSTANT, REPEATS, BURST_FRAMES, SILENCE_FRAMES)));
    const ProgramRun run = run_flitool({"export", fli, "--voice", voc, "--native", out});
    ASSERT_EQ(run.exit_status, 0) << run.err;

    const VideoSchedule schedule = video_schedule_for(3, SPEED);
    const int64_t shown = video_schedule_frames_before(schedule, EXPECTED_SAMPLES, 48000);
    const std::vector<ReadFrame> played = frames_in_play_order(fli, shown);
    const DecodedFile decoded = decode_export(out, AV_PIX_FMT_RGB24);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    // Every frame differs from the one before here, so each is in the file.
    ASSERT_EQ(static_cast<int64_t>(decoded.frames.size()), shown);
    for (int64_t k = 0; k < shown; ++k) {
        EXPECT_TRUE(decoded.frames[k].planes == shown_rgb(played[k].pixels, played[k].colors, 1, 1))
            << "frame " << k;
    }
    // The second pass is not the first one again.
    EXPECT_FALSE(decoded.frames[4].planes == decoded.frames[1].planes);
}

// An FLC at its own size, odd on both sides, with 8-bit levels and a
// millisecond speed: every picture is the general reader's for the frame
// the play loop shows, through the ring frame into later passes, and frame
// k stands at k x 37 ms, held as the nearest timer cycle where the
// container counts in cycles.
TEST(VideoExportLossless, FlcPicturesAndTimesAreTheGeneralReadersOwn) {
    constexpr int WIDTH = 321, HEIGHT = 241, FRAMES = 4, LOOPS = 3;
    constexpr int64_t SPEED_MS = 37;
    struct Case {
        const char* name;
        std::vector<std::string> options;
        uint16_t aspect_dx, aspect_dy;
        // 241 lines need 5 for 1200; odd sides make it 6.
        int repeat, frame_width, frame_height;
        int sample_aspect_num, sample_aspect_den;
        int64_t ticks_per_second;
    };
    const Case cases[] = {
        {"default.mkv", {}, 0, 0, 6, 1926, 1446, 1, 1, 1000},
        // The aspect fields shape the pixels; odd sides gain a black line.
        {"native.mkv", {"--native"}, 6, 5, 1, 322, 242, 5, 6, 1000},
        {"native.mp4", {"--lossless", "--native"}, 0, 0, 1, 322, 242, 1, 1, TIMER_HZ},
    };
    const std::string dir = fixture_temp_dir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string flc = dir + "/anim.flc", out = dir + "/" + c.name;
        ASSERT_TRUE(write_test_flc(flc, WIDTH, HEIGHT, FRAMES, SPEED_MS, c.aspect_dx, c.aspect_dy));
        std::vector<std::string> arguments{"export", flc, "--loops", std::to_string(LOOPS)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(out);
        const ProgramRun run = run_flitool(arguments);
        ASSERT_EQ(run.exit_status, 0) << run.err;

        const DecodedFile decoded = decode_export(out, AV_PIX_FMT_RGB24);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.width, c.frame_width);
        EXPECT_EQ(decoded.height, c.frame_height);
        EXPECT_EQ(decoded.sample_aspect_num * c.sample_aspect_den,
                  decoded.sample_aspect_den * c.sample_aspect_num);
        const std::vector<FlicShown> shown = flic_frames_in_play_order(flc, FRAMES * LOOPS);
        ASSERT_EQ(static_cast<int>(shown.size()), FRAMES * LOOPS);
        const PictureShape shape{WIDTH, HEIGHT, c.repeat, c.repeat, c.frame_width, c.frame_height, true};
        size_t at = 0;
        std::vector<uint8_t> before;
        for (int64_t k = 0; k < FRAMES * LOOPS; ++k) {
            std::vector<uint8_t> rgb = picture_rgb(shown[k].pixels, shown[k].colors, shape);
            if (rgb == before) continue;  // a held frame is a longer frame
            ASSERT_LT(at, decoded.frames.size()) << "frame " << k;
            const int64_t ticks =
                c.ticks_per_second == 1000 ? k * SPEED_MS : (k * SPEED_MS * TIMER_HZ + 500) / 1000;
            EXPECT_EQ(std::llround(decoded.frames[at].seconds * static_cast<double>(c.ticks_per_second)),
                      ticks)
                << "frame " << k;
            EXPECT_TRUE(decoded.frames[at].planes == rgb) << "frame " << k;
            ++at;
            before = std::move(rgb);
        }
        EXPECT_EQ(at, decoded.frames.size());
    }
}

}  // namespace
