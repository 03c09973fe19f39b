// SPDX-License-Identifier: MIT
// Which reading a file gets when it is played: the classic one for the FLI
// files trelk reads, the general one for everything else.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "anim/flic_reader.h"
#include "pcsvc/byte_order.h"
#include "tests/fli_fixture.h"

namespace {

// One frame whose only chunk is a COLOR_256 packet setting entry 0: the
// classic reading passes over that chunk type, the general one takes it.
FixtureBytes file_of(uint16_t magic, uint16_t width, uint16_t height, uint16_t depth) {
    // The payload reads as a packet count of 1 in two bytes, then skip 0, count 1 and the levels
    // 200, 100, 40 for entry 0.
    const FixtureBytes colors = {1, 0, 0, 1, 200, 100, 40};
    const FixtureBytes frame = fixture_frame({fixture_chunk(FLC_COLOR_256, colors)});
    // The size field counts the header plus the frame record, so the frame has to be built first.
    FixtureBytes file = fixture_file_header(1, 5, static_cast<uint32_t>(FLI_HEADER_BYTES + frame.size()),
                                            width, height, magic);
    // fixture_file_header is given no depth, so the field is patched in the finished header bytes.
    le_store_u16(&file[offsetof(FlcHeader, depth)], depth);
    fixture_append(file, frame);
    return file;
}

TEST(FlicPlayed, TheClassicReadingTakesTheFliFilesTrelkReads) {
    struct Case {
        const char* name;
        FixtureBytes file;
        bool classic;
        int32_t width;
        uint8_t entry0_red;  // 0: COLOR_256 passed over
    };
    // The expected width tells the readings apart: classic gives 320 even where the header says 0
    // or 5000. The general reading takes the 640 x 480 FLI and narrows red 200 to six bits, 200 >>
    // 2 = 50, while the FLC keeps 200.
    const Case cases[] = {
        {"320 x 200 FLI", file_of(FLI_FILE_MAGIC, 320, 200, 8), true, 320, 0},
        {"FLI of no stated size", file_of(FLI_FILE_MAGIC, 0, 0, 0), true, 320, 0},
        {"640 x 480 FLI", file_of(FLI_FILE_MAGIC, 640, 480, 8), false, 640, 200 >> 2},
        {"FLI wider than 4096", file_of(FLI_FILE_MAGIC, 5000, 200, 8), true, 320, 0},
        {"FLI of an unknown depth", file_of(FLI_FILE_MAGIC, 320, 200, 7), true, 320, 0},
        {"320 x 200 FLC", file_of(FLC_FILE_MAGIC, 320, 200, 8), false, 320, 200},
    };
    for (const Case& c : cases) {
        const FlicSource source = flic_memory_source(c.file.data(), static_cast<int32_t>(c.file.size()));
        FlicReader reader;
        ASSERT_EQ(flic_open_source_as_played(&source, &reader), ERR_OK) << c.name;
        EXPECT_EQ(reader.classic, c.classic) << c.name;
        EXPECT_EQ(reader.info.width, c.width) << c.name;
        FlicPicture* picture = nullptr;
        ASSERT_EQ(flic_picture_alloc(&reader.info, &picture), ERR_OK);
        EXPECT_EQ(flic_read_frame(&reader, picture), ERR_OK) << c.name;
        // The expected 0 relies on a newly allocated picture having a zero colour map, since
        // nothing else sets entry 0 when the chunk is passed over.
        EXPECT_EQ(picture->color_map[0], c.entry0_red) << c.name;
        flic_picture_free(picture);
        flic_close(&reader);
    }
}

TEST(FlicPlayed, DeepFliFilesAndRefusedFilesKeepTheGeneralAnswer) {
    // The size would suit the classic reading; the depth of 16 alone sends this FLI to the general
    // one.
    const FixtureBytes deep = file_of(FLI_FILE_MAGIC, 320, 200, 16);
    const FlicSource deep_source = flic_memory_source(deep.data(), static_cast<int32_t>(deep.size()));
    FlicReader reader;
    ASSERT_EQ(flic_open_source_as_played(&deep_source, &reader), ERR_OK);
    EXPECT_FALSE(reader.classic);
    EXPECT_EQ(reader.info.pixel_format, FLIC_PIXELS_RGB565);
    flic_close(&reader);

    // An FLI of this same width opens as classic in the test above, so the refusal here depends on
    // the magic.
    const FixtureBytes too_large = file_of(FLC_FILE_MAGIC, 5000, 200, 8);
    const FlicSource large_source =
        flic_memory_source(too_large.data(), static_cast<int32_t>(too_large.size()));
    EXPECT_EQ(flic_open_source_as_played(&large_source, &reader), FLIC_ERR_TOO_LARGE)
        << "an FLC is never classic";
    EXPECT_EQ(flic_open_as_played("/nonexistent/file.fli", &reader), ERR_NO_FILE);
}

}  // namespace
