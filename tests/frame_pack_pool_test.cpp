// SPDX-License-Identifier: MIT
// The frame pack pool: each record is packed against the picture submitted
// just before its own and handed to the writer in submission order, however
// many threads pack and in whatever order they finish.
#include "tools/make/frame_pack_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr size_t PICTURE_BYTES = 64;
constexpr size_t RECORD_BYTES = 16;
constexpr uint32_t NO_PICTURE = 0xFFFFFFFFu;

// A picture says which frame it is in its first four bytes, its map in its
// first two; the rest of the picture repeats the number's low byte.
void place_picture(FramePackPool& pool, uint32_t frame) {
    uint8_t* pixels = pool.next_pixels();
    std::memset(pixels, static_cast<int>(frame & 0xFF), PICTURE_BYTES);
    std::memcpy(pixels, &frame, 4);
    uint8_t* map = pool.next_map();
    map[0] = static_cast<uint8_t>(frame), map[1] = static_cast<uint8_t>(frame >> 8);
}

// The record names the previous picture and the current one, and whether
// each picture and map were whole when packed.
uint32_t pack_names(uint8_t* record, const uint8_t* previous_pixels, const uint8_t* previous_map,
                    const uint8_t* pixels, const uint8_t* map) {
    uint32_t current = 0;
    std::memcpy(&current, pixels, 4);
    uint32_t previous = NO_PICTURE;
    if (previous_pixels != nullptr) std::memcpy(&previous, previous_pixels, 4);
    bool whole = (previous_pixels == nullptr) == (previous_map == nullptr);
    for (size_t i = 4; i < PICTURE_BYTES; ++i) {
        whole = whole && pixels[i] == (current & 0xFF);
        if (previous_pixels != nullptr) whole = whole && previous_pixels[i] == (previous & 0xFF);
    }
    whole = whole && (map[0] | map[1] << 8) == static_cast<int>(current & 0xFFFF);
    if (previous_map != nullptr)
        whole = whole && (previous_map[0] | previous_map[1] << 8) == static_cast<int>(previous & 0xFFFF);
    // Uneven work, so that later frames often finish before earlier ones.
    if (current % 3 == 1) std::this_thread::sleep_for(std::chrono::microseconds(300));
    std::memcpy(record, &previous, 4);
    std::memcpy(record + 4, &current, 4);
    record[8] = whole ? 1 : 0;
    return 9 + current % 4;  // records of several lengths
}

struct Written {
    uint32_t previous, current, length;
    bool whole;
};

TEST(FramePackPool, RecordsComeInOrderEachPackedAfterThePictureBefore) {
    for (const int32_t threads : {1, 2, 3, 8}) {
        for (const uint32_t frames : {1u, 2u, 5u, 61u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(frames) + " frames");
            std::vector<Written> written;
            {
                FramePackPool pool(threads, PICTURE_BYTES, RECORD_BYTES, pack_names,
                                   [&](const uint8_t* record, uint32_t length) {
                                       Written w{};
                                       std::memcpy(&w.previous, record, 4);
                                       std::memcpy(&w.current, record + 4, 4);
                                       w.whole = record[8] == 1;
                                       w.length = length;
                                       written.push_back(w);
                                       return true;
                                   });
                for (uint32_t f = 0; f < frames; ++f) {
                    place_picture(pool, f);
                    ASSERT_TRUE(pool.submit());
                }
                ASSERT_TRUE(pool.finish());
            }
            ASSERT_EQ(written.size(), frames);
            for (uint32_t f = 0; f < frames; ++f) {
                EXPECT_EQ(written[f].current, f);
                EXPECT_EQ(written[f].previous, f == 0 ? NO_PICTURE : f - 1) << "frame " << f;
                EXPECT_TRUE(written[f].whole) << "frame " << f << ": a picture changed while it was packed";
                EXPECT_EQ(written[f].length, 9 + f % 4);
            }
        }
    }
}

TEST(FramePackPool, AFailedWriteStopsTheWritingAndIsReported) {
    for (const int32_t threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        int writes = 0;
        FramePackPool pool(threads, PICTURE_BYTES, RECORD_BYTES, pack_names,
                           [&](const uint8_t*, uint32_t) { return ++writes < 3; });
        bool refused = false;
        for (uint32_t f = 0; f < 40 && !refused; ++f) {
            place_picture(pool, f);
            refused = !pool.submit();
        }
        EXPECT_TRUE(refused);
        EXPECT_FALSE(pool.finish());
        EXPECT_EQ(writes, 3);  // none after the one that failed
    }
}

TEST(FramePackPool, ThreadCountFollowsTheRequestThePictureAndTheMemoryBound) {
    EXPECT_EQ(pack_thread_count(3, PICTURE_BYTES, RECORD_BYTES), 3);
    // Small pictures stay on one thread unless more are asked for; 640 x 480
    // takes one per core, up to the cap.
    EXPECT_EQ(pack_thread_count(0, 320 * 200, 3 * 320 * 200), 1);
    const auto cores = static_cast<int32_t>(std::thread::hardware_concurrency());
    EXPECT_EQ(pack_thread_count(0, 640 * 480, 3 * 640 * 480), std::clamp(cores, 1, PACK_THREADS_DEFAULT_MAX));
    // Pictures so large that two threads' buffers would pass the bound.
    const size_t huge = PACK_MEMORY_BYTES / 4;
    EXPECT_EQ(pack_thread_count(8, huge, huge), 1);
}

}  // namespace
