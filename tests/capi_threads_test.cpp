// SPDX-License-Identifier: MIT
// libtrelk's handles from several threads at once, one handle a thread:
// every thread gets what one thread alone gets. CI runs this suite under
// ThreadSanitizer, which sees any state the handles share.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/temp_dir.h"
#include "trelk/trelk.h"
#include "voc/voc_format.h"
#include "voc/voc_write.h"

namespace {

// Compares the results of handles used in parallel with references made beforehand on one thread.
// rendered() turns a voice file into samples and written() makes a FLIC file and returns its
// bytes; both give an empty result on failure. Each thread repeats the two with handles and output
// files of its own, sharing only the voice files and the references, which are just read by then.
constexpr int THREADS = 6;

// Seeds 0 and 1 give the two voices different sound, so samples that leaked from one handle to
// another would show.
VocBytes voice(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> noise(6000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    VocBytes file = voc_file_header();
    voc_put_sound(file, voc_time_constant_for(11025), VOC_CODEC_ADPCM4, noise);
    voc_put_marker(file, 1);
    voc_put_repeat(file, 3);
    voc_put_sound(file, voc_time_constant_for(8000), VOC_CODEC_PCM8, noise);
    voc_put_repeat_end(file);
    voc_put_end(file);
    return file;
}

// The voice rendered through the card's filter, opened from `path`.
std::vector<int16_t> rendered(const std::string& path) {
    std::vector<int16_t> all;
    trelk_voc* voc = nullptr;
    if (trelk_voc_open_path(path.c_str(), &voc) != TRELK_OK) return all;
    if (trelk_voc_render_begin(voc, 44100, TRELK_CARD_SB2, TRELK_VOC_AS_PLAYER) == TRELK_OK) {
        int16_t out[2 * 1000];
        for (int32_t got; (got = trelk_voc_render(voc, out, 1000, nullptr, 0, nullptr)) > 0;)
            all.insert(all.end(), out, out + 2 * got);
    }
    trelk_voc_close(voc);
    return all;
}

// Frames of noise and bands written to `path`; the file's bytes.
std::string written(const std::string& path, int variant) {
    const int32_t width = variant == TRELK_FLIC_FLI ? 320 : 200,
                  height = variant == TRELK_FLIC_FLI ? 200 : 90;
    trelk_flic_writer* writer = nullptr;
    if (trelk_flic_create(path.c_str(), variant, width, height, 50, &writer) != TRELK_OK) return "";
    // A fixed seed makes each call write the same frames, so whole files can be compared byte for
    // byte.
    std::mt19937 random(3);
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height)), map(768);
    for (int frame = 0; frame < 8; ++frame) {
        // The first 5 lines of each 20 are noise; the rest hold the frame's number.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] =
                i / static_cast<size_t>(width) % 20 < 5 ? static_cast<uint8_t>(random()) : uint8_t(frame);
        for (uint8_t& level : map) level = static_cast<uint8_t>(random());
        if (trelk_flic_add_frame(writer, pixels.data(), static_cast<size_t>(width), map.data()) != TRELK_OK) {
            trelk_flic_abandon(writer);
            return "";
        }
    }
    if (trelk_flic_finish(writer) != TRELK_OK) return "";
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ApiThreads, HandlesInSeveralThreadsGiveWhatOneThreadGets) {
    const std::string dir = fixture_temp_dir();
    std::vector<std::string> voices;
    for (int i = 0; i < 2; ++i) {
        const VocBytes bytes = voice(static_cast<unsigned>(i));
        voices.push_back(dir + "/voice" + std::to_string(i) + ".voc");
        std::ofstream(voices.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::vector<std::vector<int16_t>> want_sound = {rendered(voices[0]), rendered(voices[1])};
    const std::string want_fli = written(dir + "/alone.fli", TRELK_FLIC_FLI);
    const std::string want_flc = written(dir + "/alone.flc", TRELK_FLIC_FLC);
    // Without these checks, a helper that failed both here and in the threads would compare empty
    // with empty and pass.
    ASSERT_FALSE(want_sound[0].empty());
    ASSERT_FALSE(want_fli.empty());
    ASSERT_FALSE(want_flc.empty());

    // Each thread adds to its own int. With vector<bool> the elements would share bytes, and the
    // threads would race on them.
    std::vector<int> sound_right(THREADS), fli_right(THREADS), flc_right(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            const std::string own = dir + "/thread" + std::to_string(t);
            for (int round = 0; round < 3; ++round) {
                // Even threads play the first voice and odd ones the second, so several handles
                // read one file at once. Each right round adds 1, hence the 3 expected below.
                sound_right[t] += rendered(voices[static_cast<size_t>(t % 2)]) == want_sound[t % 2];
                fli_right[t] += written(own + ".fli", TRELK_FLIC_FLI) == want_fli;
                flc_right[t] += written(own + ".flc", TRELK_FLIC_FLC) == want_flc;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(sound_right[t], 3) << "thread " << t;
        EXPECT_EQ(fli_right[t], 3) << "thread " << t;
        EXPECT_EQ(flc_right[t], 3) << "thread " << t;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
