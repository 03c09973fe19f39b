// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "anim/decoder.h"
#include "anim/reader.h"
#include "animwrite/create.h"
#include "animwrite/pack.h"
#include "fli_fixture.h"
#include "pcsvc/block_ops.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A picture held by value. Copying one copies both vectors, so a test can keep earlier frames
// while it edits a copy into the next.
struct Picture {
    // Parentheses, not braces: Bytes{FLI_PIXEL_BYTES, 0} would be read as a list of two elements.
    Bytes pixels = Bytes(FLI_PIXEL_BYTES, 0);
    Bytes map = Bytes(768, 0);
};

// Owns one Screen from screen_alloc_full to screen_free, so a test that leaves early through an
// ASSERT still gives it back.
struct ScreenHolder {
    Screen* screen = screen_alloc_full();
    ScreenHolder() = default;
    explicit ScreenHolder(const Picture& picture) { load(picture); }
    ~ScreenHolder() { screen_free(screen); }
    // Copies into the Screen's own buffers. The pointer stays the same, so one holder can serve
    // for every frame of a loop. Both vectors must have their full size.
    void load(const Picture& picture) {
        std::memcpy(screen->pixels, picture.pixels.data(), FLI_PIXEL_BYTES);
        std::memcpy(screen->color_map, picture.map.data(), 768);
    }
    // A snapshot that later decoding into the Screen does not touch.
    Picture picture() const {
        Picture p;
        std::memcpy(p.pixels.data(), screen->pixels, FLI_PIXEL_BYTES);
        std::memcpy(p.map.data(), screen->color_map, 768);
        return p;
    }
};

// Compares with == inside EXPECT_TRUE, so a failure names the frame and the half that differs
// instead of printing vector contents. EXPECT lets the map be checked even when the pixels differ.
void expect_same(const Picture& got, const Picture& want, const std::string& what) {
    EXPECT_TRUE(got.pixels == want.pixels) << what << ": pixels differ";
    EXPECT_TRUE(got.map == want.map) << what << ": colour map differs";
}

Picture from_fixture(int index) {
    const FixtureImage image = fixture_test_image(index);
    return Picture{image.pixels, image.colors};
}

// A sequence that takes every path of the frame packer: deltas, a frame
// without change, colour-only changes, long skips, a full change that falls
// back to FLI_COPY, and a return to a calm image.
std::vector<Picture> varied_sequence() {
    std::vector<Picture> frames;
    for (int k = 0; k < 4; ++k) frames.push_back(from_fixture(k));
    // The same picture twice running is the frame without change.
    frames.push_back(frames.back());
    Picture colours_only = frames.back();
    // Changes the green byte of entries 40 to 59. A level v and 63 - v add up to an odd number, so
    // they can't be equal and every one of the twenty entries really changes: 10 becomes 53.
    for (int e = 40; e < 60; ++e)
        colours_only.map[3 * e + 1] = static_cast<uint8_t>(63 - colours_only.map[3 * e + 1]);
    frames.push_back(colours_only);
    // Flips one bit in the first pixel, the last pixel and the last pixel of row 100 (offset
    // 32,319), which leaves long unchanged stretches between them.
    Picture corners = colours_only;
    corners.pixels[0] ^= 1;
    corners.pixels[FLI_PIXEL_BYTES - 1] ^= 1;
    corners.pixels[100 * 320 + 319] ^= 1;
    frames.push_back(corners);
    Picture noise = corners;
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(3);
    for (uint8_t& p : noise.pixels) p = static_cast<uint8_t>(random());
    frames.push_back(noise);
    frames.push_back(from_fixture(9));
    return frames;
}

// Writes the frames and the ring frame to `name` and returns that name. It uses EXPECT because
// ASSERT needs a function returning void, so a failed step is reported but the later ones still
// run.
std::string write_animation(const std::string& name, const std::vector<Picture>& frames, int16_t speed,
                            FliHeader* header) {
    const int16_t created = anim_create(name.c_str(), header, speed);
    EXPECT_GT(created, 0);
    const auto handle = static_cast<FileHandle>(created);
    ScreenHolder previous, current, spare;
    for (size_t k = 0; k < frames.size(); ++k) {
        current.load(frames[k]);
        // The first frame has no predecessor and is passed null; each later one is packed against
        // the frame before it.
        EXPECT_EQ(anim_write_next(handle, header, current.screen, k == 0 ? nullptr : previous.screen),
                  ERR_OK);
        // `current` is overwritten on the next turn, so its picture has to move to `previous`
        // first, or the next frame would be packed against the wrong base.
        screen_copy(current.screen, previous.screen);
    }
    // After the loop `current` still holds the last frame, which is where the ring frame starts
    // from.
    EXPECT_EQ(anim_finish(handle, header, current.screen, spare.screen), ERR_OK);
    file_close(handle);
    return name;
}

TEST(WriterRoundTrip, ReaderRebuildsEveryFrameAndTheRingRestoresFrameOne) {
    const std::vector<Picture> frames = varied_sequence();
    const std::string dir = fixture_temp_dir();
    FliHeader written;
    const std::string name = write_animation(dir + "/varied.fli", frames, 7, &written);

    FliHeader header;
    const int16_t opened = anim_open(name.c_str(), &header);
    ASSERT_GT(opened, 0);
    const auto handle = static_cast<FileHandle>(opened);
    // The count leaves out the ring frame: the sequence has nine pictures, while ten records are
    // read below.
    EXPECT_EQ(header.frames, frames.size());
    EXPECT_EQ(header.flags, 3);
    EXPECT_EQ(header.speed, 7);
    Bytes bytes;
    ASSERT_TRUE(fixture_read_file(name, &bytes));
    // The size in the header must match the file on disk, ring frame included.
    EXPECT_EQ(header.size, bytes.size());

    // One Screen is kept through all the reads, since a delta only makes sense on top of the frame
    // before it. A wrong pixel can therefore show up again in later frames.
    ScreenHolder target;
    for (size_t k = 0; k < frames.size(); ++k) {
        ASSERT_EQ(anim_read_frame(handle, target.screen, 0), ERR_OK) << "frame " << k + 1;
        expect_same(target.picture(), frames[k], "frame " + std::to_string(k + 1));
    }
    ASSERT_EQ(anim_read_frame(handle, target.screen, 0), ERR_OK) << "ring frame";
    expect_same(target.picture(), frames[0], "after the ring frame");
    EXPECT_EQ(anim_read_frame(handle, target.screen, 0), ERR_SHORT_FILE) << "nothing after the ring frame";
    file_close(handle);
}

// Random pairs of pictures through pack_frame and back through anim_decode_frame.
Picture changed_picture(const Picture& from, std::mt19937& random, int style) {
    Picture to = from;
    // Between 2 and 7 different values. With so few, runs are common and some overwritten pixels
    // keep the value they had.
    const int values = 2 + style % 6;
    const int changes = 1 + static_cast<int>(random() % (style % 3 == 0 ? 400 : 30));
    for (int k = 0; k < changes; ++k) {
        const int at = static_cast<int>(random() % FLI_PIXEL_BYTES);
        // Odd styles make short changes of 1 to 8 pixels; even ones go up to 700, more than two
        // rows of 320.
        const int length = 1 + static_cast<int>(random() % (style % 2 ? 8 : 700));
        // A change that starts near the end is cut off there: 8 pixels starting 3 before the end
        // write only 3.
        for (int i = at; i < std::min(FLI_PIXEL_BYTES, at + length); ++i)
            to.pixels[i] = static_cast<uint8_t>(random() % values);
    }
    const int colour_changes = static_cast<int>(random() % 5);
    for (int k = 0; k < colour_changes; ++k) to.map[random() % 768] = static_cast<uint8_t>(random() % 64);
    return to;
}

// Decodes a packed frame, a 16-byte header and then its data, into `screen`. A failed ASSERT_EQ
// leaves only this helper; the caller goes on with the Screen undecoded.
void apply_frame(const Bytes& buffer, uint32_t length, Screen* screen) {
    FrameHeader header;
    std::memcpy(&header, buffer.data(), sizeof header);
    ASSERT_EQ(header.size, length);
    anim_decode_frame(screen, &header, buffer.data() + 16, static_cast<int32_t>(length - 16), 0);
}

TEST(WriterRoundTrip, DecoderRebuildsRandomChangesAndFirstFrames) {
    std::mt19937 random(17);
    Picture previous;
    for (uint8_t& p : previous.pixels) p = static_cast<uint8_t>(random() % 4);
    for (uint8_t& c : previous.map) c = static_cast<uint8_t>(random() % 64);
    ScreenHolder target(previous);
    Bytes buffer(FRAME_BUF_SIZE);
    // Trials 0, 10, 20 and so on pack a stand-alone frame, twenty in all; the other 180 are deltas
    // that need `target` to hold `previous`.
    for (int trial = 0; trial < 200; ++trial) {
        const Picture next = changed_picture(previous, random, trial);
        const bool first = trial % 10 == 0;
        const uint32_t length = pack_frame(buffer.data(), first ? nullptr : previous.pixels.data(),
                                           first ? nullptr : previous.map.data(), next.pixels.data(),
                                           next.map.data(), first ? FLI_BRUN : FLI_LC);
        ASSERT_LE(length, static_cast<uint32_t>(FRAME_BUF_SIZE));
        if (first) {
            // A stand-alone frame must not depend on what the Screen held.
            std::memset(target.screen->pixels, 0xAA, FLI_PIXEL_BYTES);
            // The pixel fill 0xAA is 170, while the trials only make pixel values 0 to 6, so a
            // pixel the decoder misses can't match by chance.
            std::memset(target.screen->color_map, 0x2A, 768);
        }
        apply_frame(buffer, length, target.screen);
        const Picture got = target.picture();
        ASSERT_TRUE(got.pixels == next.pixels) << "trial " << trial;
        ASSERT_TRUE(got.map == next.map) << "trial " << trial;
        // `target` has just been shown to hold `next`, so it is the right base for the next delta.
        previous = next;
    }
}

// What an outside decoder makes of our files: ffmpeg's FLI decoder, asked
// for RGB, must show the very frames that were written.
Bytes run_for_output(const std::string& command) {
    Bytes out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.insert(out.end(), chunk, chunk + got);
    // The exit status is not passed on; the caller judges the run by the number of bytes that came
    // back.
    pclose(pipe);
    return out;
}

// ffmpeg widens a 6-bit level v to 8 bits as (v << 2) | (v >> 4).
Bytes as_rgb(const Picture& picture) {
    Bytes rgb(3 * FLI_PIXEL_BYTES);
    for (int i = 0; i < FLI_PIXEL_BYTES; ++i) {
        for (int c = 0; c < 3; ++c) {
            const int level = picture.map[3 * picture.pixels[i] + c];
            // Shifts bind tighter than |, so level 63 gives 252 | 3 = 255 and level 32 gives 128 |
            // 2 = 130.
            rgb[3 * i + c] = static_cast<uint8_t>(level << 2 | level >> 4);
        }
    }
    return rgb;
}

TEST(WriterRoundTrip, FfmpegDecodesTheSameFrames) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    const std::vector<Picture> frames = varied_sequence();
    const std::string dir = fixture_temp_dir();
    FliHeader written;
    const std::string name = write_animation(dir + "/oracle.fli", frames, 5, &written);
    const Bytes rgb =
        run_for_output("ffmpeg -v error -i '" + name + "' -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    const size_t frame_bytes = 3 * FLI_PIXEL_BYTES;
    ASSERT_EQ(rgb.size() % frame_bytes, 0u);
    // Empty output passes the remainder check above but makes this 0, which the next assertion
    // refuses.
    const size_t decoded = rgb.size() / frame_bytes;
    // The ring frame may be shown as one frame more.
    ASSERT_TRUE(decoded == frames.size() || decoded == frames.size() + 1) << decoded << " frames decoded";
    for (size_t k = 0; k < decoded; ++k) {
        // The index wraps, so a tenth decoded frame, the ring frame, is compared with frame 1.
        const Picture& want = frames[k % frames.size()];
        const Bytes expected = as_rgb(want);
        const auto got = rgb.begin() + static_cast<ptrdiff_t>(k * frame_bytes);
        const auto first_difference =
            std::mismatch(expected.begin(), expected.end(), got).first - expected.begin();
        // Equal frames put the mismatch at the end, which is frame_bytes. The message is only
        // built on a failure, so it does not index past the end when they match.
        EXPECT_EQ(first_difference, static_cast<ptrdiff_t>(frame_bytes))
            << "frame " << k + 1 << ": first difference at pixel " << first_difference / 3 << ", channel "
            << first_difference % 3 << ": " << int{got[first_difference]} << " for "
            << int{expected[first_difference]};
    }
}

}  // namespace
