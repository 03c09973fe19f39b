// SPDX-License-Identifier: MIT
#include "animwrite/create.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/reader.h"
#include "animwrite/pack.h"
#include "fli_fixture.h"
#include "pcsvc/block_ops.h"
#include "pcsvc/block_ops_testing.h"
#include "pcsvc/byte_order.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A failed read is reported but does not stop the test, since gtest's ASSERT macros cannot be used
// in a function that returns a value.
Bytes file_bytes(const std::string& path) {
    Bytes bytes;
    EXPECT_TRUE(fixture_read_file(path, &bytes)) << path;
    return bytes;
}

// Owns one Screen filled with a numbered test image. The destructor frees it even when a failed
// ASSERT leaves the test early. Don't copy a holder: both copies would free the same Screen.
struct ScreenHolder {
    // This initialiser runs before the constructor body, so the copies there already have a Screen
    // to write to.
    Screen* screen = screen_alloc_full();
    explicit ScreenHolder(int index) {
        const FixtureImage image = fixture_test_image(index);
        std::memcpy(screen->pixels, image.pixels.data(), image.pixels.size());
        std::memcpy(screen->color_map, image.colors.data(), image.colors.size());
    }
    ~ScreenHolder() { screen_free(screen); }
};

// Gives each test a directory of its own and an allocator without a failure limit. The limit
// outlives a single test object, so it is lifted on both sides of a test: a failed ASSERT can
// leave a test while a limit is still set.
class CreateTest : public ::testing::Test {
protected:
    void SetUp() override { far_alloc_fail_after(-1); }
    void TearDown() override {
        far_alloc_fail_after(-1);
        std::filesystem::remove_all(dir_);
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    std::string dir_ = fixture_temp_dir();
};

TEST_F(CreateTest, NewFileHoldsOnlyTheProvisionalHeader) {
    for (const int16_t speed : {int16_t{5}, int16_t{-300}}) {
        FliHeader header;
        // The filler shows up any header byte that anim_create fails to set, because the whole 128
        // bytes are compared below.
        std::memset(&header, 0xCD, sizeof header);
        const std::string name = path("new.fli");
        const int16_t handle = anim_create(name.c_str(), &header, speed);
        // The one return value carries either a handle, which is above zero, or an ErrCode.
        ASSERT_GT(handle, 0);
        // The position is left just past the header, where the first frame goes.
        EXPECT_EQ(file_tell(static_cast<FileHandle>(handle)), 128);
        file_close(static_cast<FileHandle>(handle));

        Bytes expected(128, 0);
        const uint8_t fields[] = {128, 0, 0, 0, 0x11, 0xAF, 0, 0, 0x40, 0x01, 200, 0, 8, 0, 0, 0};
        std::memcpy(expected.data(), fields, sizeof fields);
        // The speed is stored as 16 bits, low byte first: -300 becomes 0xFED4, so bytes 16 and 17
        // hold D4 FE.
        le_store_u16(&expected[16], static_cast<uint16_t>(speed));
        EXPECT_EQ(file_bytes(name), expected) << "speed " << speed;
        EXPECT_EQ(std::memcmp(&header, expected.data(), 128), 0) << "header in memory, speed " << speed;
    }
}

// The two rows fail at different steps. The missing directory stops the file from being made,
// while /dev/full opens normally and then refuses every write, so the header cannot be stored.
TEST_F(CreateTest, CreateFailures) {
    const struct {
        const char* name;
        std::string path;
        ErrCode result;
        const char* text;
    } cases[] = {
        {"no such directory", path("missing/new.fli"), ERR_CREATE, "Can't make file (disk write-protected?)"},
        {"a full disk", "/dev/full", ERR_WRITE, "Unable to write all of file"},
    };
    for (const auto& c : cases) {
        FliHeader header{};
        EXPECT_EQ(anim_create(c.path.c_str(), &header, 5), c.result) << c.name;
        EXPECT_STREQ(anim_error_text(c.result), c.text) << c.name;
    }
}

TEST_F(CreateTest, FramesAdvanceTheHeaderInMemoryOnly) {
    const std::string name = path("grow.fli");
    FliHeader header;
    const int16_t created = anim_create(name.c_str(), &header, 4);
    ASSERT_GT(created, 0);
    const auto handle = static_cast<FileHandle>(created);
    ScreenHolder first(0), second(1);

    ASSERT_EQ(anim_write_next(handle, &header, first.screen, nullptr), ERR_OK);
    const uint32_t after_first = header.size;
    EXPECT_EQ(header.frames, 1);
    ASSERT_EQ(anim_write_next(handle, &header, second.screen, first.screen), ERR_OK);
    EXPECT_EQ(header.frames, 2);
    // The same image again: a bare frame header.
    ASSERT_EQ(anim_write_next(handle, &header, second.screen, second.screen), ERR_OK);
    EXPECT_EQ(header.frames, 3);
    file_close(handle);

    const Bytes bytes = file_bytes(name);
    // The size in memory follows the real file length frame by frame, while the copy on disk keeps
    // the 128 it was created with.
    ASSERT_EQ(bytes.size(), header.size);
    EXPECT_EQ(fixture_u32_at(bytes, 0), 128u) << "header on disk is still provisional";
    EXPECT_EQ(fixture_u16_at(bytes, 6), 0);
    EXPECT_EQ(fixture_u16_at(bytes, 14), 0);

    // Frame 1 opens with the full colour chunk; the last frame is 16 bytes.
    EXPECT_EQ(fixture_u32_at(bytes, 128 + 16), 778u);
    // The first chunk starts at 144, after the 128-byte file header and the 16-byte frame header.
    // Its 778 bytes are a 4-byte length, a 2-byte type, a 2-byte packet count, one skip byte, one
    // count byte and 768 bytes of colours.
    EXPECT_EQ(fixture_u16_at(bytes, 128 + 16 + 4), FLI_COLOR);
    const Bytes bare{16, 0, 0, 0, 0xFA, 0xF1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(bytes.end() - 16, bytes.end()), bare);
    // Taking off the bare third frame gives the size after frame 2, which must have grown past
    // frame 1.
    EXPECT_GT(header.size - 16, after_first);
}

TEST_F(CreateTest, WriteFrameFailures) {
    ScreenHolder image(2);
    // Counted once `image` exists, so any blocks it holds are in both counts. The match at the end
    // shows that neither failure keeps its frame buffer.
    const int32_t blocks_before = far_alloc_live_blocks();

    // No frame buffer: nothing written, header untouched.
    {
        const std::string name = path("nomem.fli");
        FliHeader header;
        const auto handle = static_cast<FileHandle>(anim_create(name.c_str(), &header, 5));
        ASSERT_GT(handle, 0);
        const FliHeader before = header;
        // With no allocations left, the first one inside anim_write_next fails. The limit is
        // lifted straight after the call so that nothing else meets it.
        far_alloc_fail_after(0);
        EXPECT_EQ(anim_write_next(handle, &header, image.screen, nullptr), ERR_NO_MEMORY);
        far_alloc_fail_after(-1);
        file_close(handle);
        EXPECT_EQ(std::memcmp(&header, &before, 128), 0);
        EXPECT_EQ(file_bytes(name).size(), 128u);
    }
    // A full disk: the frame still counts in the header.
    {
        FliHeader header;
        std::memset(&header, 0, sizeof header);
        // The header is built by hand because anim_create would itself fail on a full disk. It
        // starts at 128, as if the file header had been written.
        header.size = 128;
        const FileHandle handle = file_open("/dev/full", 1);
        ASSERT_NE(handle, 0);
        EXPECT_EQ(anim_write_next(handle, &header, image.screen, nullptr), ERR_WRITE);
        EXPECT_EQ(header.frames, 1);
        Bytes buffer(FRAME_BUF_SIZE);
        // Packing the same image separately gives the length the failed frame should have added:
        // no previous image and FLI_BRUN, as for a first frame.
        const uint32_t length = pack_frame(buffer.data(), nullptr, nullptr, image.screen->pixels,
                                           image.screen->color_map, FLI_BRUN);
        EXPECT_EQ(header.size, 128 + length);
        // A frame of changes needs the image before it.
        EXPECT_EQ(anim_write_frame(handle, &header, image.screen, nullptr, FLI_LC, 1), ERR_UNKNOWN);
        // Still 1: this call is refused before the frame is counted, unlike the failed write
        // above.
        EXPECT_EQ(header.frames, 1);
        file_close(handle);
    }
    EXPECT_EQ(far_alloc_live_blocks(), blocks_before);
}

TEST_F(CreateTest, OneImageAnimationHasABareRingFrame) {
    const std::string name = path("one.fli");
    FliHeader header;
    const auto handle = static_cast<FileHandle>(anim_create(name.c_str(), &header, 9));
    ASSERT_GT(handle, 0);
    // The spare starts with a different image, so it can match `image` at the end only if
    // anim_finish really rebuilt it.
    ScreenHolder image(3), spare(7);
    ASSERT_EQ(anim_write_next(handle, &header, image.screen, nullptr), ERR_OK);
    const uint32_t first_length = header.size - 128;
    // The ring frame leads from the last image back to frame 1. With a single image the two are
    // the same, so it packs to a bare 16-byte header.
    ASSERT_EQ(anim_finish(handle, &header, image.screen, spare.screen), ERR_OK);
    file_close(handle);

    const Bytes bytes = file_bytes(name);
    ASSERT_EQ(bytes.size(), 128 + first_length + 16);
    EXPECT_EQ(fixture_u32_at(bytes, 0), bytes.size());
    // The ring frame adds to the size but not to the frame count.
    EXPECT_EQ(fixture_u16_at(bytes, 6), 1);
    // This field is 0 in the provisional header and becomes 3 only when finishing succeeds.
    EXPECT_EQ(fixture_u16_at(bytes, 14), 3);
    EXPECT_EQ(std::memcmp(&header, bytes.data(), 128), 0);
    EXPECT_EQ(fixture_u32_at(bytes, bytes.size() - 16), 16u);
    // The spare Screen was rebuilt from the file as frame 1.
    EXPECT_EQ(std::memcmp(spare.screen->pixels, image.screen->pixels, FLI_PIXEL_BYTES), 0);
    EXPECT_EQ(std::memcmp(spare.screen->color_map, image.screen->color_map, 768), 0);
}

TEST_F(CreateTest, FinishFailures) {
    ScreenHolder image(4), spare(5);
    const std::string fifo = path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        bool write_first_frame;
        // anim_finish first allocates a block for reading frame 1, then the buffer for the ring
        // frame. A limit of 0 stops the first, and a limit of 1 lets it through and stops the
        // second.
        int32_t allocations_left;  // -1: no limit
        bool through_pipe;
        ErrCode result;
    } cases[] = {
        {"no frame 1 to read back", false, -1, false, ERR_SHORT_FILE},
        {"no block for reading frame 1", true, 0, false, ERR_NO_MEMORY},
        {"no buffer for the ring frame", true, 1, false, ERR_NO_MEMORY},
        {"a handle that cannot seek", false, -1, true, ERR_SEEK},
    };
    for (const auto& c : cases) {
        FliHeader header;
        FileHandle handle;
        std::string name = path("finish.fli");
        if (c.through_pipe) {
            std::memset(&header, 0, sizeof header);
            // A FIFO has no file position, so seeking on it fails. The header is zeroed by hand
            // because anim_create is not used for this row.
            handle = file_open(fifo.c_str(), 2);
        } else {
            handle = static_cast<FileHandle>(anim_create(name.c_str(), &header, 5));
        }
        ASSERT_NE(handle, 0) << c.name;
        if (c.write_first_frame) {
            ASSERT_EQ(anim_write_next(handle, &header, image.screen, nullptr), ERR_OK) << c.name;
        }
        // With the file written straight through, the position is also its length: 128 when no
        // frame was written, which leaves anim_finish nothing to read as frame 1.
        const int32_t length_before = file_tell(handle);
        // Set only after the first frame is written, so that the allocation made by
        // anim_write_next does not use up the allowance.
        far_alloc_fail_after(c.allocations_left);
        EXPECT_EQ(anim_finish(handle, &header, image.screen, spare.screen), c.result) << c.name;
        far_alloc_fail_after(-1);
        file_close(handle);
        // The pipe leaves no file to inspect, and finish.fli still holds what an earlier row
        // wrote.
        if (c.through_pipe) continue;
        const Bytes bytes = file_bytes(name);
        EXPECT_EQ(static_cast<int32_t>(bytes.size()), length_before) << c.name << ": no ring frame";
        // The final header must not reach the disk unless the ring frame did, so after a failure
        // the stored size is still 128, even where frame 1 follows it.
        EXPECT_EQ(fixture_u32_at(bytes, 0), 128u) << c.name << ": header on disk stays provisional";
        EXPECT_EQ(fixture_u16_at(bytes, 14), 0) << c.name;
    }
}

}  // namespace
