// SPDX-License-Identifier: MIT
// Every prefix of a valid FLI file and of a valid VOC file: the readers end
// with a clean error code or a clean end, keep what the whole records before
// the cut gave, and never read a byte past the data (the data sits against an
// unmapped page, so such a read faults in any build).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/decoder.h"
#include "anim/play.h"
#include "anim/reader.h"
#include "platform/clock/clock_testing.h"
#include "tests/hardening_fixture.h"
#include "voc/voc_info.h"
#include "voc/voc_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Cuts valid FLI and VOC data at each length and checks what the readers and decoders make of the
// rest. The FLI tests share one fixture: the record ends found in the animation tell how many
// records fit in a prefix, and that count picks the reference picture to compare with. The record
// test skips the file reader and decodes each record from guarded memory, carrying the picture on
// from record to record. The VOC tests play or list each prefix and compare it with the whole file
// or with the prefix before it.
size_t records_within(const std::vector<size_t>& ends, size_t length) {
    size_t n = 0;
    while (n < ends.size() && ends[n] <= length) ++n;
    return n;
}

// A Screen whose pixels and map are exactly their own size, all zero.
struct ExactScreen {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(FLI_PIXEL_BYTES);
    std::vector<uint8_t> colors = std::vector<uint8_t>(FLI_COLOR_MAP_BYTES);
    // The initializer takes pointers into the two vectors, so they must be declared before this
    // member. Copying an ExactScreen copies these pointers too, and the copy still draws into the
    // source's buffers until both are set again.
    Screen screen{0,      0, FLI_WIDTH, FLI_HEIGHT, FLI_WIDTH, pixels.data(), colors.data(), FLI_PIXEL_BYTES,
                  nullptr};
};

class Truncation : public ::testing::Test {
protected:
    // The clock is state shared by the whole process, so TearDown clears the step and goes back to
    // the real clock; otherwise later tests would run on virtual time.
    void SetUp() override {
        clock_use_virtual(0);
        clock_virtual_set_step(CLOCK_UNITS_A_SECOND);
    }
    void TearDown() override {
        clock_virtual_set_step(0);
        clock_use_real();
    }
    // Each call overwrites the same file, so a returned path holds only the latest prefix. The
    // length must not exceed the file's size. The check is an EXPECT because ASSERT macros need a
    // function that returns void.
    std::string prefix_file(const Bytes& file, size_t length) const {
        const std::string path = dir + "/prefix.fli";
        EXPECT_TRUE(fixture_write_file(path, Bytes(file.begin(), file.begin() + static_cast<long>(length))));
        return path;
    }

    const std::string dir = fixture_temp_dir();
    const Bytes animation = hardening_animation();
    // Members are initialized in the order they are declared, so this must stay below the
    // animation it is computed from.
    const std::vector<size_t> ends = fixture_record_ends(animation);
    const std::vector<FixtureImage> pictures = hardening_animation_pictures();
};

// The other tests use a record's number as an index into the pictures and count on the last record
// ending with the file. This checks both.
TEST_F(Truncation, FixtureHasEveryRecord) {
    ASSERT_EQ(ends.size(), pictures.size());
    EXPECT_EQ(ends.back(), animation.size());
}

TEST_F(Truncation, EveryFliPrefixReadsItsWholeRecordsThenReportsShortFile) {
    Screen* screen = screen_alloc_full();
    ASSERT_NE(screen, nullptr);
    // Both limits count: 0 is the empty file, and the last length is the whole animation.
    for (size_t length = 0; length <= animation.size(); ++length) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
        const std::string path = prefix_file(animation, length);
        FliHeader header;
        const int16_t handle = anim_open(path.c_str(), &header);
        if (length < sizeof(FliHeader)) {
            ASSERT_EQ(handle, ERR_NOT_FLI);
            continue;
        }
        ASSERT_GT(handle, 0);
        // All prefixes share one screen. Without clearing the pixels and the map, what an earlier
        // prefix drew could hide a record that was not decoded.
        screen_clear(screen);
        std::memset(screen->color_map, 0, FLI_COLOR_MAP_BYTES);
        size_t read = 0;
        ErrCode result = ERR_OK;
        while ((result = anim_read_frame(static_cast<FileHandle>(handle), screen, 0)) == ERR_OK) ++read;
        // Closed before the checks, since a failing ASSERT leaves the test at once and would keep
        // the handle open.
        file_close(static_cast<FileHandle>(handle));
        // The whole file ends this way too, because the loop asks for one more record after the
        // last.
        ASSERT_EQ(result, ERR_SHORT_FILE);
        ASSERT_EQ(read, records_within(ends, length));
        if (read > 0) {
            // A picture shows the screen after its record and all those before it. A cut 5 bytes
            // past the end of the third record reads 3 records and compares with pictures[2].
            const FixtureImage& expected = pictures[read - 1];
            ASSERT_EQ(0, std::memcmp(screen->pixels, expected.pixels.data(), expected.pixels.size()));
            ASSERT_EQ(0, std::memcmp(screen->color_map, expected.colors.data(), expected.colors.size()));
        }
    }
    screen_free(screen);
}

TEST_F(Truncation, EveryFliPrefixPlaysToACleanEnd) {
    // Playing once shows records 1 to 4; the ring frame is not needed.
    const size_t shown_end = ends[HARDENING_FRAMES - 1];
    for (size_t length = 0; length <= animation.size(); ++length) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
        // A prefix that stops exactly at shown_end already plays without error, while one byte
        // less is a short file.
        const ErrCode expected = length < sizeof(FliHeader) ? ERR_NOT_FLI
                                 : length < shown_end       ? ERR_SHORT_FILE
                                                            : ERR_OK;
        ASSERT_EQ(anim_play_once(prefix_file(animation, length).c_str()), expected);
    }
}

// A record's chunk data cut anywhere changes only what the whole record
// changes, and to the same values: each byte ends as it was before or as the
// whole record makes it.
TEST_F(Truncation, EveryPrefixOfEachRecordDecodesInsideItsData) {
    ExactScreen before;
    for (size_t record = 0; record < ends.size(); ++record) {
        // Records follow each other without gaps, the first one right after the 128-byte file
        // header.
        const size_t start = record == 0 ? 128 : ends[record - 1];
        FrameHeader header;
        // Copied out because a record can start at any offset, which need not suit the struct's
        // alignment.
        std::memcpy(&header, animation.data() + start, sizeof header);
        const Bytes data(animation.begin() + static_cast<long>(start + sizeof header),
                         animation.begin() + static_cast<long>(ends[record]));
        ExactScreen whole = before;
        // Without these two lines the decoder would draw into the buffers of before, which the
        // cuts below still need unchanged.
        whole.screen.pixels = whole.pixels.data();
        whole.screen.color_map = whole.colors.data();
        anim_decode_frame(&whole.screen, &header, data.data(), static_cast<int32_t>(data.size()), 0);
        ASSERT_EQ(whole.pixels, pictures[record].pixels) << "record " << record + 1;

        for (size_t length = 0; length < data.size(); ++length) {
            SCOPED_TRACE("record " + std::to_string(record + 1) + " cut to " + std::to_string(length) +
                         " bytes");
            const GuardedBytes guarded(data, length);
            ExactScreen cut = before;
            cut.screen.pixels = cut.pixels.data();
            cut.screen.color_map = cut.colors.data();
            // The record header is passed whole for each cut, so only the length argument says
            // that the data ends early.
            anim_decode_frame(&cut.screen, &header, guarded.data(), static_cast<int32_t>(length), 0);
            for (size_t i = 0; i < cut.pixels.size(); ++i)
                ASSERT_TRUE(cut.pixels[i] == before.pixels[i] || cut.pixels[i] == whole.pixels[i])
                    << "pixel " << i;
            for (size_t i = 0; i < cut.colors.size(); ++i)
                ASSERT_TRUE(cut.colors[i] == before.colors[i] || cut.colors[i] == whole.colors[i])
                    << "level " << i;
        }
        // The next record is drawn over this picture. The assignment also copies pointers to the
        // buffers of whole, which are freed at the end of this pass, so they are set back to its
        // own.
        before = whole;
        before.screen.pixels = before.pixels.data();
        before.screen.color_map = before.colors.data();
    }
}

// What one run gave: samples interleaved by channel, markers in the order they came, and the kind
// of piece that ended it.
struct VocPlayed {
    VocPieceKind ending = VOC_PIECE_END;
    std::vector<int16_t> samples;
    std::vector<uint16_t> markers;
};

// Runs the header check and then the stream, as a player would. A refused header counts as a
// failed ending with no samples or markers.
VocPlayed play_guarded(const GuardedBytes& file) {
    VocPlayed played;
    VocHeader header{};
    if (!voc_check_header(file.data(), static_cast<int32_t>(file.size()), header)) {
        played.ending = VOC_PIECE_FAILED;
        return played;
    }
    VocMemory memory{file.data(), static_cast<int64_t>(file.size())};
    std::vector<uint8_t> window(VOC_WINDOW_MIN);
    std::vector<int16_t> samples(VOC_PIECE_SAMPLES_MIN);
    VocStream stream;
    voc_stream_begin(stream, voc_memory_source(memory), window.data(), VOC_WINDOW_MIN, header.data_offset,
                     false);
    for (;;) {
        VocPiece piece;
        const VocPieceKind kind = voc_stream_next(stream, samples.data(), VOC_PIECE_SAMPLES_MIN, piece);
        if (kind == VOC_PIECE_END || kind == VOC_PIECE_FAILED) {
            played.ending = kind;
            return played;
        }
        // Only the first frames * channels values belong to this piece: 100 stereo frames add 200.
        // The rest of the buffer may be left from an earlier piece.
        if (kind == VOC_PIECE_SOUND)
            played.samples.insert(played.samples.end(), samples.begin(),
                                  samples.begin() + piece.frames * piece.channels);
        if (kind == VOC_PIECE_MARKER) played.markers.push_back(piece.marker);
    }
}

bool starts_with(const std::vector<int16_t>& whole, const std::vector<int16_t>& part) {
    // The size test must come first, since std::equal reads as many values from whole as part has.
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

TEST(VocTruncation, EveryPrefixPlaysTheStartOfTheSound) {
    const Bytes voc = hardening_voc();
    const VocPlayed full = play_guarded(GuardedBytes(voc, voc.size()));
    ASSERT_EQ(full.ending, VOC_PIECE_END);
    ASSERT_EQ(full.markers, (std::vector<uint16_t>{1, 2, 3, 4}));
    // Keeps the comparisons below from passing on a sound that is empty or nearly so.
    ASSERT_GT(full.samples.size(), 300u);

    size_t samples_before = 0;
    for (size_t length = 0; length <= voc.size(); ++length) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
        const VocPlayed cut = play_guarded(GuardedBytes(voc, length));
        if (length < VOC_HEADER_BYTES) {
            ASSERT_EQ(cut.ending, VOC_PIECE_FAILED);
            continue;
        }
        // Once the header is whole, a cut inside a block is a normal end and not a failure.
        ASSERT_EQ(cut.ending, VOC_PIECE_END);
        ASSERT_TRUE(starts_with(full.samples, cut.samples)) << cut.samples.size() << " samples";
        // One more byte may add samples but must never take any away.
        ASSERT_GE(cut.samples.size(), samples_before);
        ASSERT_TRUE(std::equal(cut.markers.begin(), cut.markers.end(), full.markers.begin()));
        samples_before = cut.samples.size();
    }
    EXPECT_EQ(samples_before, full.samples.size());
}

TEST(VocTruncation, EveryPrefixIsListedBlockByBlock) {
    const Bytes voc = hardening_voc();
    size_t blocks_before = 0;
    for (size_t length = 0; length <= voc.size(); ++length) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
        const GuardedBytes guarded(voc, length);
        VocInfo info;
        const bool listed = voc_read_info(guarded.data(), static_cast<int64_t>(length), info);
        ASSERT_EQ(listed, length >= static_cast<size_t>(VOC_HEADER_BYTES));
        if (!listed) continue;
        ASSERT_GE(info.blocks.size(), blocks_before);
        // Only the whole file has its end block, so losing the last byte is enough to lose it.
        ASSERT_EQ(info.has_end_block, length == voc.size());
        for (const VocBlockInfo& block : info.blocks) {
            ASSERT_LE(block.block.offset, static_cast<int64_t>(length));
            // A cut block may still be listed, so the bytes present are checked against the prefix
            // and not against the size the block claims.
            ASSERT_GE(block.data_present, 0);
            ASSERT_LE(block.data_present, static_cast<int64_t>(length));
        }
        blocks_before = info.blocks.size();
    }
}

}  // namespace
