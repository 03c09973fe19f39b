// SPDX-License-Identifier: MIT
#include "anim/reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/fli_format.h"
#include "anim/screen.h"
#include "pcsvc/block_ops_testing.h"
#include "pcsvc/file_services_testing.h"
#include "pcsvc/pc_video.h"
#include "platform/clock/clock_testing.h"
#include "platform/vga/vga.h"
#include "tests/fli_fixture.h"

namespace {

// Checks anim_open, anim_read_frame and anim_next_frame on FLI files built by the test fixtures
// and, in the last test, on a directory of foreign files. A test writes a file, opens it into
// header_ and handle_, reads records, then compares result codes, file position and picture.
// TearDown closes the one handle left in handle_ and compares memory blocks and descriptors with
// the counts from SetUp, so a test that opens several files must close each and set handle_ to 0.
// Expected positions rest on a 128-byte file header and 16-byte frame headers: 144 means that just
// the first frame header was read.
int open_descriptors() {
    int n = 0;
    // The iterator's own descriptor is counted too, but equally in each call, so two counts can
    // still be compared.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

FixtureBytes join_records(std::initializer_list<FixtureBytes> records) {
    FixtureBytes out;
    for (const FixtureBytes& record : records) fixture_append(out, record);
    return out;
}

// Returns a copy, so a picture taken before a read can be compared with the Screen after it.
std::vector<uint8_t> pixels_of(const Screen* s) {
    return {s->pixels, s->pixels + s->pixel_count};
}
std::vector<uint8_t> colors_of(const Screen* s) {
    // 256 colours of three bytes each make 768.
    return {s->color_map, s->color_map + 768};
}

// A full-size Screen filled with a pattern, a temporary directory, and
// checks that every test gives back its blocks and file handles.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fixture_temp_dir();
        // Taken before the Screen is allocated, because TearDown compares after freeing it;
        // blocks_with_screen_ is the count to expect while a test runs.
        blocks_before_ = far_alloc_live_blocks();
        screen_ = screen_alloc_full();
        ASSERT_NE(screen_, nullptr);
        // The values wrap at 256, so pixel 86 holds 258 - 256 = 2. A picture that is not plain
        // black makes both a stray write and a clear to 0 visible.
        for (int i = 0; i < 64000; ++i) screen_->pixels[i] = static_cast<uint8_t>(i * 3);
        for (int i = 0; i < 768; ++i) screen_->color_map[i] = static_cast<uint8_t>(i % 64);
        blocks_with_screen_ = far_alloc_live_blocks();
        descriptors_before_ = open_descriptors();
    }
    void TearDown() override {
        // Lifts the allocation limit, which would otherwise carry over into the next test.
        far_alloc_fail_after(-1);
        // The handle has to be closed before the descriptors are counted below; 0 means that none
        // is open.
        if (handle_ > 0) file_close(handle_);
        screen_free(screen_);
        EXPECT_EQ(far_alloc_live_blocks(), blocks_before_);
        EXPECT_EQ(open_descriptors(), descriptors_before_);
        std::filesystem::remove_all(dir_);
    }
    // EXPECT is used because the fatal ASSERT macros can return only from a void function.
    std::string write(const char* name, const FixtureBytes& bytes) {
        std::string path = dir_ + "/" + name;
        EXPECT_TRUE(fixture_write_file(path, bytes));
        return path;
    }
    // Opens a file of a good header followed by `records`.
    void open_records(const FixtureBytes& records) {
        // The header says one frame whatever the records hold. Tests still read two records from
        // such a file, as anim_read_frame is given only the handle and not the header.
        FixtureBytes file = fixture_file_header(1, 5, static_cast<uint32_t>(128 + records.size()));
        fixture_append(file, records);
        int16_t result = anim_open(write("records.fli", file).c_str(), &header_);
        ASSERT_GT(result, 0);
        handle_ = static_cast<FileHandle>(result);
    }

    std::string dir_;
    Screen* screen_ = nullptr;
    FliHeader header_{};
    FileHandle handle_ = 0;
    int32_t blocks_before_ = 0;
    int32_t blocks_with_screen_ = 0;
    int descriptors_before_ = 0;
};

TEST_F(ReaderTest, OpenRefusesWhatIsNotAnFliFile) {
    FixtureBytes good = fixture_file_header(3, 5, 128);
    struct OpenCase {
        const char* name;
        FixtureBytes bytes;
        ErrCode result;
    };
    // The second case is one byte short of a full header. The last two are full length and differ
    // from the good header in the magic alone, so only that can get them refused.
    const OpenCase cases[] = {
        {"empty", {}, ERR_NOT_FLI},
        {"127 bytes of a good header", FixtureBytes(good.begin(), good.end() - 1), ERR_NOT_FLI},
        {"frame magic in the header", fixture_file_header(3, 5, 128, 320, 200, 0xF1FA), ERR_NOT_FLI},
        {"FLC magic", fixture_file_header(3, 5, 128, 320, 200, 0xAF12), ERR_NOT_FLI},
    };
    for (const OpenCase& c : cases) {
        FliHeader header{};
        EXPECT_EQ(anim_open(write("bad.fli", c.bytes).c_str(), &header), c.result) << c.name;
        // A refused open returns an error code instead of a handle, so the caller has nothing to
        // close and anim_open must do it.
        EXPECT_EQ(open_descriptors(), descriptors_before_) << c.name << ": the file is closed again";
    }
    FliHeader header{};
    EXPECT_EQ(anim_open((dir_ + "/missing.fli").c_str(), &header), ERR_NO_FILE);
}

TEST_F(ReaderTest, OpenAcceptsAnyResolutionAndStopsAtTheFirstRecord) {
    // The size field says 999,999 although the file has 144 bytes, and the speed is negative:
    // opening takes the fields as they stand.
    FixtureBytes file = fixture_file_header(7, -3, 999999, 640, 480);
    fixture_append(file, fixture_frame_header(16, 0));
    int16_t result = anim_open(write("big.fli", file).c_str(), &header_);
    ASSERT_GT(result, 0);
    handle_ = static_cast<FileHandle>(result);
    EXPECT_EQ(header_.width, 640);
    EXPECT_EQ(header_.height, 480);
    EXPECT_EQ(header_.frames, 7);
    EXPECT_EQ(header_.speed, -3);
    EXPECT_EQ(file_tell(handle_), 128);
}

TEST_F(ReaderTest, AHeaderAloneOpensAndItsFirstReadIsShort) {
    int16_t result = anim_open(write("header.fli", fixture_file_header(1, 5, 128)).c_str(), &header_);
    ASSERT_GT(result, 0);
    handle_ = static_cast<FileHandle>(result);
    // The open did not look for a frame, so the missing data shows only here, where none of the 16
    // header bytes can be read.
    EXPECT_EQ(anim_read_frame(handle_, screen_, 0), ERR_SHORT_FILE);
}

struct FailCase {
    const char* name;
    FixtureBytes records;
    ErrCode result;
    int32_t position_after;  // from the start of the file
};

TEST_F(ReaderTest, FailedReadsLeaveTheScreenAloneAndGiveBlocksBack) {
    FixtureBytes black = fixture_frame({fixture_chunk(FLI_BLACK, {})});
    // The black record has 22 bytes, 16 of frame header and 6 of chunk header, so 21 leaves its
    // body one byte short and the file ends at 128 + 21 = 149.
    FixtureBytes cut(black.begin(), black.begin() + 21);
    FixtureBytes wrong_magic = black;
    // The magic follows the four-byte size, low byte first, so this changes 0xF1FA to 0xF1FB.
    wrong_magic[4] = 0xFB;
    // A body of 65,536 bytes is one more than a 16-bit length can hold; the largest that fits has
    // its own test below.
    FixtureBytes huge = fixture_frame_header(16 + 65536, 1);
    fixture_append(huge, FixtureBytes(65536, 0));
    // A header cut to 10 bytes leaves the position at 128 + 10 = 138. Sizes 15 and 0 are less than
    // the frame header itself, and the whole black record behind them must stay unread, hence 144.
    const FailCase cases[] = {
        {"header cut short", FixtureBytes(black.begin(), black.begin() + 10), ERR_SHORT_FILE, 138},
        {"body cut short", cut, ERR_SHORT_FILE, 128 + static_cast<int32_t>(cut.size())},
        {"frame magic wrong", wrong_magic, ERR_DAMAGED, 144},
        {"size below 16", join_records({fixture_frame_header(15, 1), black}), ERR_SHORT_FILE, 144},
        {"size 0", join_records({fixture_frame_header(0, 1), black}), ERR_SHORT_FILE, 144},
        {"size that wraps to a huge body", join_records({fixture_frame_header(0xFFFFFFF0u, 1), black}),
         ERR_NO_MEMORY, 144},
        {"body above 65,535 bytes", huge, ERR_NO_MEMORY, 144},
    };
    for (const FailCase& c : cases) {
        open_records(c.records);
        std::vector<uint8_t> pixels = pixels_of(screen_);
        std::vector<uint8_t> colors = colors_of(screen_);
        EXPECT_EQ(anim_read_frame(handle_, screen_, 0), c.result) << c.name;
        EXPECT_EQ(file_tell(handle_), c.position_after) << c.name;
        EXPECT_TRUE(pixels_of(screen_) == pixels) << c.name;
        EXPECT_TRUE(colors_of(screen_) == colors) << c.name;
        // The Screen is still allocated here, so the count to match is the one that includes it.
        EXPECT_EQ(far_alloc_live_blocks(), blocks_with_screen_) << c.name;
        file_close(handle_);
        // Zero keeps TearDown from closing this handle a second time.
        handle_ = 0;
    }
}

TEST_F(ReaderTest, NoBlockForTheBodyIsOutOfMemoryWithTheBodyUnread) {
    open_records(fixture_frame({fixture_chunk(FLI_BLACK, {})}));
    std::vector<uint8_t> pixels = pixels_of(screen_);
    // Set only after the file is open and the pixels are copied, so that the allocation that fails
    // is the one inside anim_read_frame.
    far_alloc_fail_after(0);
    EXPECT_EQ(anim_read_frame(handle_, screen_, 0), ERR_NO_MEMORY);
    far_alloc_fail_after(-1);
    EXPECT_EQ(file_tell(handle_), 144);
    EXPECT_TRUE(pixels_of(screen_) == pixels);
}

TEST_F(ReaderTest, AnEmptyFrameNeedsNoBlockAndChangesNothing) {
    // Its chunk count says 5, but there is no chunk data to apply.
    open_records(join_records({fixture_frame_header(16, 5), fixture_frame({fixture_chunk(FLI_BLACK, {})})}));
    std::vector<uint8_t> pixels = pixels_of(screen_);
    std::vector<uint8_t> colors = colors_of(screen_);
    // With every allocation refused, ERR_OK shows that the read asked for no block.
    far_alloc_fail_after(0);
    EXPECT_EQ(anim_read_frame(handle_, screen_, 0), ERR_OK);
    far_alloc_fail_after(-1);
    EXPECT_EQ(file_tell(handle_), 144);
    EXPECT_TRUE(pixels_of(screen_) == pixels);
    EXPECT_TRUE(colors_of(screen_) == colors);
    // The black record clears the picture, which proves that the empty frame left the file exactly
    // at the start of the next record.
    EXPECT_EQ(anim_read_frame(handle_, screen_, 0), ERR_OK);
    EXPECT_TRUE(pixels_of(screen_) == std::vector<uint8_t>(64000, 0));
}

TEST_F(ReaderTest, AfterADamagedRecordTheNextReadStartsSixteenBytesOn) {
    // This record is a header alone, so the 16 bytes that the failed read uses up are all of it
    // and the next read meets a good frame.
    FixtureBytes bad = fixture_frame_header(16, 0, 0x1234);
    open_records(join_records({bad, fixture_frame({fixture_chunk(FLI_BLACK, {})})}));
    EXPECT_EQ(anim_read_frame(handle_, screen_, 0), ERR_DAMAGED);
    EXPECT_EQ(anim_read_frame(handle_, screen_, 0), ERR_OK);
    EXPECT_TRUE(pixels_of(screen_) == std::vector<uint8_t>(64000, 0));
}

TEST_F(ReaderTest, TheLargestBodyIsReadWholeInOneRead) {
    // 65,535 bytes of chunk data: a whole-image copy and an unknown chunk
    // that fills the rest.
    FixtureImage image = fixture_test_image(2);
    FixtureBytes copy = fixture_chunk(FLI_COPY, fixture_copy(image.pixels));
    // The filler's data is what the copy chunk and the filler's own 6-byte header leave free:
    // 65,535 - 64,006 - 6 = 1,523 bytes for a copy of 64,000 raw pixels.
    FixtureBytes filler = fixture_chunk(99, FixtureBytes(65535 - copy.size() - 6, 0x77));
    FixtureBytes record = fixture_frame({copy, filler});
    ASSERT_EQ(record.size(), 16u + 65535u);
    open_records(record);
    EXPECT_EQ(anim_read_frame(handle_, screen_, 0), ERR_OK);
    // The file layer hands a read to the host in pieces of at most 49,152.
    const FilePieceLog& log = file_last_transfer();
    // A full first piece of 49,152 leaves 16,383 for the second. The log tells of the last
    // transfer, so a sum of 65,535 means the body was asked for in one read. The assertion stops
    // the test before piece[1] is used without need.
    ASSERT_EQ(log.pieces, 2);
    EXPECT_EQ(log.piece[0].size_bytes + log.piece[1].size_bytes, 65535);
    EXPECT_TRUE(pixels_of(screen_) == image.pixels);
    EXPECT_EQ(file_tell(handle_), 128 + 16 + 65535);
}

// A whole animation read back frame by frame gives each image in turn, and
// the ring frame turns the last one back into the first.
TEST_F(ReaderTest, AnAnimationReadsBackFrameByFrame) {
    std::vector<FixtureImage> images;
    for (int i = 0; i < 5; ++i) images.push_back(fixture_test_image(i));
    for (FixturePixelChunk later :
         {FixturePixelChunk::LC, FixturePixelChunk::BRUN, FixturePixelChunk::COPY}) {
        FixtureBytes file = fixture_animation(images, 4, later);
        int16_t result = anim_open(write("anim.fli", file).c_str(), &header_);
        ASSERT_GT(result, 0);
        handle_ = static_cast<FileHandle>(result);
        EXPECT_EQ(header_.frames, 5);
        // Five images make six records: record 5 is the ring frame, and 5 % 5 = 0 expects the
        // first image again. The header's count of 5 leaves the ring frame out.
        for (size_t record = 0; record <= images.size(); ++record) {
            const FixtureImage& want = images[record % images.size()];
            // A delta frame builds on the picture before it, so the test stops at the first failed
            // read.
            ASSERT_EQ(anim_read_frame(handle_, screen_, 0), ERR_OK) << "record " << record;
            EXPECT_TRUE(pixels_of(screen_) == want.pixels) << "record " << record;
            EXPECT_TRUE(colors_of(screen_) == want.colors) << "record " << record;
        }
        EXPECT_EQ(file_tell(handle_), static_cast<int32_t>(file.size()));
        EXPECT_EQ(anim_read_frame(handle_, screen_, 0), ERR_SHORT_FILE);
        file_close(handle_);
        handle_ = 0;
    }
}

TEST_F(ReaderTest, NextFrameGoesToTheDisplayWithItsColours) {
    clock_use_virtual(0);
    clock_virtual_advance(3);
    vga_reset();
    FixtureImage image = fixture_test_image(4);
    open_records(fixture_frame({fixture_chunk(FLI_COLOR, fixture_color_full(image.colors)),
                                fixture_chunk(FLI_BRUN, fixture_brun(image.pixels))}));
    // The display's colour map is shared by the whole process and not renewed by the fixture, so
    // it is saved here and put back at the end, as is the real clock.
    std::vector<uint8_t> saved_map(display_color_map, display_color_map + 768);
    EXPECT_EQ(anim_next_frame(handle_), ERR_OK);
    EXPECT_TRUE(std::vector<uint8_t>(vga_memory, vga_memory + 64000) == image.pixels);
    EXPECT_TRUE(std::vector<uint8_t>(display_color_map, display_color_map + 768) == image.colors);
    EXPECT_TRUE(std::vector<uint8_t>(vga_dac(), vga_dac() + 768) == image.colors);
    std::memcpy(display_color_map, saved_map.data(), 768);
    clock_use_real();
}

// Foreign files made to break readers: each ends in an error code or at the
// end of the file. Access outside the Screen shows in the sanitizer build of
// this test; the decoder tests check the Screen's edges byte by byte.
TEST_F(ReaderTest, HostileFilesEndCleanly) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TRELK_TEST_DATA "/peer-fli")) {
        std::string path = entry.path().string();
        if (entry.path().extension() != ".fli" && entry.path().extension() != ".flc") continue;
        ++files;
        int16_t result = anim_open(path.c_str(), &header_);
        // A refused file gives no handle, so the loop can go on without closing anything.
        if (result < 0) {
            EXPECT_EQ(result, ERR_NOT_FLI) << path;
            continue;
        }
        handle_ = static_cast<FileHandle>(result);
        int32_t length = file_seek(handle_, 0, SEEK_FROM_END);
        // Finding the length moved the position to the end; the records start right after the
        // 128-byte header.
        file_seek(handle_, 128, SEEK_FROM_START);
        ErrCode read = ERR_OK;
        // Every successful read moves on by at least 16 bytes.
        for (int record = 0; record < 100000 && read == ERR_OK && file_tell(handle_) < length; ++record) {
            read = anim_read_frame(handle_, screen_, 0);
        }
        // A file that holds nothing after its header is never read and passes by its position
        // alone.
        EXPECT_TRUE(read < 0 || file_tell(handle_) == length) << path;
        file_close(handle_);
        handle_ = 0;
    }
    // Without a lower bound the test would pass on a directory with no animations in it.
    EXPECT_GE(files, 40);
}

}  // namespace
