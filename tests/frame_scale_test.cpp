// SPDX-License-Identifier: MIT
// Placing the 320 x 200 picture at 4:3 on outputs of any size, and scaling
// pictures of any size without blending: every source pixel keeps its place,
// order and share; a changed picture rewrites only what changed, to the same
// result.
#include "platform/display/frame_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A source picture's size and where it is drawn.
struct PlacedPicture {
    int32_t source_width, source_height;
    // In target pixels. A rectangle away from 0, 0 leaves a margin above and to the left, so a
    // scaling that forgets the offset writes where the tests can see it.
    FrameRect rect;
};

TEST(FrameRectTest, LargestFourToThreeAreaAtWholeStepsWhereOneFits) {
    struct Case {
        int32_t output_width, output_height;
        FrameRect expected;
    };
    // One step is 320 x 240, and the smaller of the two whole step counts wins. For 1000 x 600
    // that is min(3, 2) = 2 steps, so 640 x 480, centred at (1000 - 640) / 2 = 180 and (600 - 480)
    // / 2 = 60. Below one step the tighter side decides: 300 x 200 is bound by its height, 200 * 4
    // / 3 = 266 wide, and half of the 34 columns left over puts it at x = 17.
    const Case cases[] = {
        {320, 240, {0, 0, 320, 240}},
        {640, 480, {0, 0, 640, 480}},
        {1280, 1024, {0, 32, 1280, 960}},
        {1920, 1080, {320, 60, 1280, 960}},
        {1000, 600, {180, 60, 640, 480}},
        {960, 720, {0, 0, 960, 720}},
        // Smaller than one step: the largest 4:3 area, bounded by either side.
        {300, 200, {17, 0, 266, 200}},
        {200, 600, {0, 225, 200, 150}},
        {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const FrameRect r = frame_rect(c.output_width, c.output_height);
        // Compared as vectors so that a failure prints all four numbers of both rectangles.
        EXPECT_EQ((std::vector<int32_t>{r.x, r.y, r.width, r.height}),
                  (std::vector<int32_t>{c.expected.x, c.expected.y, c.expected.width, c.expected.height}))
            << c.output_width << " x " << c.output_height;
    }
}

// Runs of equal values along one line of the target: their values and lengths.
struct Runs {
    // The two vectors run in parallel: lengths[i] counts the pixels of values[i], and the lengths
    // add up to the line's length.
    std::vector<uint32_t> values;
    std::vector<int32_t> lengths;
};

// Only neighbours are joined, so 5 5 7 5 gives the values 5 7 5 with lengths 2 1 1. A source pixel
// that turns up again later in the line therefore shows as an extra run, which the callers catch
// by the number of runs and their rising order. An empty line gives no runs.
Runs runs_of(const std::vector<uint32_t>& line) {
    Runs runs;
    for (uint32_t value : line) {
        if (!runs.values.empty() && runs.values.back() == value) {
            ++runs.lengths.back();
        } else {
            runs.values.push_back(value);
            runs.lengths.push_back(1);
        }
    }
    return runs;
}

// Reads the result back through the source values: each one encodes its own column and line, so
// order, omissions and repeats can be told from the target alone. Growing, equal, shrinking and
// uneven sizes all go through the same checks.
TEST(FrameScaleTest, EverySourcePixelKeepsItsPlaceOrderAndShare) {
    const PlacedPicture cases[] = {
        {320, 200, {0, 0, 320, 240}},  {320, 200, {7, 5, 960, 720}}, {320, 200, {3, 2, 1280, 960}},
        {320, 200, {1, 1, 266, 200}},  {320, 200, {0, 0, 200, 150}}, {640, 480, {0, 0, 640, 480}},
        {640, 480, {4, 0, 1280, 960}}, {640, 480, {0, 3, 500, 371}}, {7, 5, {2, 2, 23, 11}},
        {1, 1, {0, 0, 3, 2}},
    };
    constexpr uint32_t UNTOUCHED = 0xDEADBEEF;
    for (const PlacedPicture& c : cases) {
        const int32_t source_width = c.source_width, source_height = c.source_height;
        const FrameRect rect = c.rect;
        SCOPED_TRACE(testing::Message() << source_width << " x " << source_height << " onto " << rect.width
                                        << " x " << rect.height << " at " << rect.x << ", " << rect.y);
        // Distinct values: column in the low half, line in the high half.
        std::vector<uint32_t> source(static_cast<size_t>(source_width) * source_height);
        for (int32_t y = 0; y < source_height; ++y) {
            for (int32_t x = 0; x < source_width; ++x)
                source[static_cast<size_t>(y) * source_width + x] = static_cast<uint32_t>(y) << 16 | x;
        }
        // Five spare columns and, below, three spare lines keep a small overrun inside the buffer,
        // where the check for untouched pixels finds it.
        const int32_t pitch = rect.x + rect.width + 5;
        const int32_t lines = rect.y + rect.height + 3;
        std::vector<uint32_t> target(static_cast<size_t>(pitch) * lines, UNTOUCHED);
        frame_scale(frame_pixel_source(source.data(), source_width, source_height), target.data(), pitch,
                    rect);

        // Nothing outside the rectangle is written.
        for (int32_t y = 0; y < lines; ++y) {
            for (int32_t x = 0; x < pitch; ++x) {
                const bool inside =
                    x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
                // The braces keep the assertion macro's own if and else apart from this one.
                if (!inside) {
                    ASSERT_EQ(target[static_cast<size_t>(y) * pitch + x], UNTOUCHED) << x << ", " << y;
                }
            }
        }
        // Down the first column and along every line: sources in order, each
        // once, with shares that differ by at most one pixel.
        std::vector<uint32_t> column;
        // The first target column shows source column 0, whose low half is 0, so these values are
        // bare line numbers shifted up by 16.
        for (int32_t y = 0; y < rect.height; ++y)
            column.push_back(target[static_cast<size_t>(rect.y + y) * pitch + rect.x]);
        const Runs down = runs_of(column);
        // Growing 200 lines to 240 must show all 200; shrinking them to 150 must show 150
        // different ones, one for each target line.
        const int32_t kept_lines = std::min(rect.height, source_height);
        // Fatal on purpose: the loop below indexes the runs by source line, and the shares are
        // taken from a list that must not be empty.
        ASSERT_EQ(down.values.size(), static_cast<size_t>(kept_lines));
        for (size_t i = 1; i < down.values.size(); ++i) ASSERT_GT(down.values[i], down.values[i - 1]);
        // Only when nothing is dropped is the exact list of lines known. When shrinking, the test
        // asks for rising order and leaves open which lines are left out.
        if (rect.height >= source_height) {
            for (int32_t i = 0; i < source_height; ++i)
                ASSERT_EQ(down.values[i], static_cast<uint32_t>(i) << 16);
        }
        const auto [shortest_line, longest_line] =
            std::minmax_element(down.lengths.begin(), down.lengths.end());
        // With 200 lines on 240, a share is 1 or 2 target lines: 40 source lines get a second one.
        EXPECT_LE(*longest_line - *shortest_line, 1);

        for (int32_t y = 0; y < rect.height; ++y) {
            // Starts at the rectangle's left edge, so the margins do not count as runs.
            const uint32_t* row = &target[static_cast<size_t>(rect.y + y) * pitch + rect.x];
            const Runs along = runs_of(std::vector<uint32_t>(row, row + rect.width));
            const int32_t kept_columns = std::min(rect.width, source_width);
            ASSERT_EQ(along.values.size(), static_cast<size_t>(kept_columns)) << "line " << y;
            for (size_t i = 0; i < along.values.size(); ++i) {
                // Every pixel of a target line has to come from the source line that its first
                // pixel shows; a line mixed from two sources fails here.
                ASSERT_EQ(along.values[i] >> 16, column[y] >> 16) << "line " << y;
                if (i > 0) {
                    ASSERT_GT(along.values[i], along.values[i - 1]);
                }
            }
            // 320 columns on 1280 must each be 4 wide. 7 columns on 23 cannot be equal: five are 3
            // wide and two are 4, a difference of 1.
            const auto [narrowest, widest] = std::minmax_element(along.lengths.begin(), along.lengths.end());
            // At whole steps every column is exactly as wide as the others.
            EXPECT_LE(*widest - *narrowest, rect.width % source_width == 0 ? 0 : 1) << "line " << y;
        }
    }
}

// Scales a whole picture and then a range of its source lines into a second buffer. The range must
// give the same pixels on its own target lines and leave the rest alone, so the whole scaling
// serves as the reference.
TEST(FrameScaleTest, LinesGoWhereTheWholeScalingPutsThem) {
    struct Case {
        int32_t source_width, source_height;
        FrameRect rect;
        // Source lines, with end_line itself not included. The range may reach outside the picture
        // or be empty, and the cases hold both: -4 to 1000 stands for all 200 lines, 50 to 50 for
        // none.
        int32_t first_line, end_line;
    };
    const Case cases[] = {
        {320, 200, {3, 2, 1280, 960}, 0, 1},    {320, 200, {3, 2, 1280, 960}, 57, 143},
        {640, 480, {0, 0, 640, 480}, 479, 480}, {640, 480, {1, 5, 500, 371}, 100, 300},
        {320, 200, {0, 0, 200, 150}, 10, 11},   {7, 5, {2, 2, 23, 11}, 1, 5},
        {320, 200, {0, 0, 320, 240}, -4, 1000}, {320, 200, {0, 0, 320, 240}, 50, 50},
    };
    constexpr uint32_t UNTOUCHED = 0xDEADBEEF;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.source_width << " x " << c.source_height << " onto " << c.rect.width << " x "
                     << c.rect.height << ", lines " << c.first_line << " to " << c.end_line);
        std::vector<uint32_t> source(static_cast<size_t>(c.source_width) * c.source_height);
        // An odd factor gives every index a different value modulo 2^32, so a pixel taken from the
        // wrong place cannot match by chance.
        for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint32_t>(i) * 2654435761u;
        const FrameSource picture = frame_pixel_source(source.data(), c.source_width, c.source_height);
        const int32_t pitch = c.rect.x + c.rect.width + 3;
        const size_t size = static_cast<size_t>(pitch) * (c.rect.y + c.rect.height + 2);
        // Both buffers start with the same filler, which makes every pixel written by either
        // scaling visible.
        std::vector<uint32_t> whole(size, UNTOUCHED), lines(size, UNTOUCHED);
        frame_scale(picture, whole.data(), pitch, c.rect);
        const FrameRect area =
            frame_scale_lines(picture, c.first_line, c.end_line, lines.data(), pitch, c.rect);

        // The area is every target line whose centre falls on one of the
        // source lines, across the whole width of the picture.
        const int32_t first = std::max(c.first_line, 0), end = std::min(c.end_line, c.source_height);
        int32_t expected_top = -1, expected_lines = 0;
        for (int32_t y = 0; y < c.rect.height; ++y) {
            const auto source_line =
                static_cast<int32_t>((2 * int64_t{y} + 1) * c.source_height / (2 * int64_t{c.rect.height}));
            if (source_line < first || source_line >= end) continue;
            // Source lines never go back as y grows, so the matching target lines are adjacent and
            // a top and a count describe them fully.
            if (expected_top < 0) expected_top = c.rect.y + y;
            ++expected_lines;
        }
        EXPECT_EQ(area.height, expected_lines);
        // An empty range is only required to report height 0; its position and width are left
        // open.
        if (expected_lines > 0) {
            EXPECT_EQ(area.y, expected_top);
            EXPECT_EQ(area.x, c.rect.x);
            EXPECT_EQ(area.width, c.rect.width);
        }
        for (int32_t y = 0; y < c.rect.y + c.rect.height + 2; ++y) {
            for (int32_t x = 0; x < pitch; ++x) {
                const size_t i = static_cast<size_t>(y) * pitch + x;
                // Checking expected_lines first keeps an empty area's unspecified position out of
                // the comparison.
                const bool in_area = expected_lines > 0 && x >= area.x && x < area.x + area.width &&
                                     y >= area.y && y < area.y + area.height;
                ASSERT_EQ(lines[i], in_area ? whole[i] : UNTOUCHED) << x << ", " << y;
            }
        }
    }
}

// A picture of distinct values, and copies of it changed in some pattern.
std::vector<uint32_t> distinct_picture() {
    std::vector<uint32_t> picture(320 * 200);
    // The factor is odd, so all 64000 values differ and a line or column drawn from elsewhere is
    // noticed.
    for (uint32_t i = 0; i < picture.size(); ++i) picture[i] = i * 2654435761u;
    return picture;
}

struct ChangeCase {
    const char* name;
    // Each pixel may be listed only once: the change is an exclusive or, and a second one would
    // restore the old value.
    std::vector<std::pair<int32_t, int32_t>> pixels;  // x, y of each changed source pixel
};

std::vector<ChangeCase> change_cases() {
    std::vector<ChangeCase> cases = {
        {"nothing", {}},
        {"one pixel in a corner", {{319, 199}}},
        {"two pixels on a line, far apart", {{3, 50}, {300, 50}}},
        {"two pixels on a line, close", {{100, 7}, {104, 7}}},
    };
    ChangeCase lines{"every third line, partly", {}};
    for (int32_t y = 0; y < 200; y += 3)
        for (int32_t x = y % 50; x < 320; x += 37) lines.pixels.push_back({x, y});
    cases.push_back(lines);
    ChangeCase block{"a block", {}};
    for (int32_t y = 120; y < 140; ++y)
        for (int32_t x = 200; x < 260; ++x) block.pixels.push_back({x, y});
    cases.push_back(block);
    ChangeCase all{"everything", {}};
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 320; ++x) all.pixels.push_back({x, y});
    cases.push_back(all);
    return cases;
}

// Starts from a target that shows the old picture, erases what should not be touched, and lets the
// function under test bring it up to the new picture. A scaling of the new picture from scratch
// gives the expected pixels.
TEST(FrameScaleChangesTest, WritesOnlyChangedLinesToTheResultOfAWholeScaling) {
    const std::vector<uint32_t> before = distinct_picture();
    constexpr uint32_t UNTOUCHED = 0xDEADBEEF;
    const FrameRect rects[] = {
        {0, 0, 320, 240}, {7, 5, 960, 720}, {3, 2, 1280, 960}, {1, 1, 266, 200}, {0, 0, 200, 150}};
    for (const ChangeCase& change : change_cases()) {
        std::vector<uint32_t> after = before;
        std::vector<bool> line_changed(200, false);
        for (const auto& [x, y] : change.pixels) {
            // Flipping the low three bytes always yields a different value, so each listed pixel
            // really changes.
            after[static_cast<size_t>(y) * 320 + x] ^= 0x00FFFFFF;
            // Kept per source line because this test allows a changed line to be rewritten across
            // its whole width; the indexed test further down is stricter along the line.
            line_changed[y] = true;
        }
        for (const FrameRect& rect : rects) {
            SCOPED_TRACE(testing::Message() << change.name << ", " << rect.width << " x " << rect.height
                                            << " at " << rect.x << ", " << rect.y);
            const int32_t pitch = rect.x + rect.width + 5;
            const size_t size = static_cast<size_t>(pitch) * (rect.y + rect.height + 3);
            std::vector<uint32_t> shown_before(size, UNTOUCHED), expected(size, UNTOUCHED);
            const FrameSource before_source = frame_pixel_source(before.data(), 320, 200);
            const FrameSource after_source = frame_pixel_source(after.data(), 320, 200);
            frame_scale(before_source, shown_before.data(), pitch, rect);
            frame_scale(after_source, expected.data(), pitch, rect);

            // Target lines over unchanged source lines are marked: none of
            // them may be written again.
            std::vector<uint32_t> target = shown_before;
            std::vector<bool> marked(static_cast<size_t>(rect.height), false);
            for (int32_t y = 0; y < rect.height; ++y) {
                const int32_t source_line =
                    static_cast<int32_t>((2 * int64_t{y} + 1) * 200 / (2 * rect.height));
                if (line_changed[source_line]) continue;
                marked[y] = true;
                // Erasing the old pixels is what reveals a needless write: even the correct colour
                // would then differ from the filler.
                std::fill_n(&target[static_cast<size_t>(rect.y + y) * pitch + rect.x], rect.width, UNTOUCHED);
            }
            // The target has to hold the old picture at this same pitch and rectangle, since
            // pixels that did not change are not promised to be drawn.
            const FrameChanges changes =
                frame_scale_changes(before_source, after_source, target.data(), pitch, rect);
            // Fatal, because the count is used below as the end of the areas array.
            ASSERT_GE(changes.count, 0);
            ASSERT_LE(changes.count, FRAME_CHANGED_AREAS_MAX);
            // Zero is demanded only when nothing changed. For real changes the number of areas is
            // free within the limit, and the pixel checks decide whether they suffice.
            if (change.pixels.empty()) {
                EXPECT_EQ(changes.count, 0);
            }

            for (int32_t y = 0; y < rect.y + rect.height + 3; ++y) {
                for (int32_t x = 0; x < pitch; ++x) {
                    const size_t i = static_cast<size_t>(y) * pitch + x;
                    const bool in_rect =
                        x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
                    // in_rect has to be tested first: marked has one entry for each line of the
                    // rectangle, and y - rect.y would fall outside it in the margins.
                    if (in_rect && marked[y - rect.y]) {
                        ASSERT_EQ(target[i], UNTOUCHED) << "rewritten at " << x << ", " << y;
                        continue;
                    }
                    // Covers the margins as well, where the expected value is still the filler.
                    ASSERT_EQ(target[i], expected[i]) << x << ", " << y;
                    // Areas may take in unchanged pixels, so only pixels whose look differs must
                    // be covered by one.
                    if (shown_before[i] == expected[i]) continue;
                    // Every pixel that changed lies in a reported area.
                    const bool reported =
                        std::any_of(changes.areas, changes.areas + changes.count, [&](const FrameRect& a) {
                            return x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height;
                        });
                    ASSERT_TRUE(reported) << x << ", " << y;
                }
            }
            for (int32_t i = 0; i < changes.count; ++i) {
                const FrameRect& a = changes.areas[i];
                EXPECT_TRUE(a.width > 0 && a.height > 0 && a.x >= rect.x && a.y >= rect.y &&
                            a.x + a.width <= rect.x + rect.width && a.y + a.height <= rect.y + rect.height)
                    << "area " << i << " outside the picture";
            }
        }
    }
}

}  // namespace

// Indexed pictures: what the target shows is each pixel's colour, so a
// picture scaled from its indices must match the same picture scaled from
// its colours, at every size (whole steps, fractions, shrinking).
struct IndexedPicture {
    // indices holds width * height entries in line order, and each must be a valid position in
    // colours.
    int32_t width, height;
    std::vector<uint8_t> indices;
    std::vector<uint32_t> colours;

    FrameSource source() const { return frame_indexed_source(indices.data(), colours.data(), width, height); }
    // Looks the colours up before any scaling, giving the plain picture that the scaled indices
    // are measured against.
    std::vector<uint32_t> as_pixels() const {
        std::vector<uint32_t> pixels(indices.size());
        for (size_t i = 0; i < indices.size(); ++i) pixels[i] = colours[indices[i]];
        return pixels;
    }
};

// Builds a picture whose neighbouring indices vary and whose colours differ from entry to entry,
// so that another index always means another look.
IndexedPicture indexed_picture(int32_t width, int32_t height) {
    IndexedPicture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height),
                           std::vector<uint32_t>(FRAME_COLOURS)};
    // The cast keeps bits 24 to 31 of the product, which are the same for a 32-bit and a 64-bit
    // size_t. Pixels 0, 1 and 2 get the indices 0, 158 and 60.
    for (size_t i = 0; i < picture.indices.size(); ++i)
        picture.indices[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    // Entry 2 becomes 0x02060E. The entries an 8-bit index can reach stay at or below 0x010203F9,
    // well away from the filler value of the tests.
    for (int32_t c = 0; c < FRAME_COLOURS; ++c) picture.colours[c] = static_cast<uint32_t>(c) * 0x010307u;
    return picture;
}

// The sizes trelk and flitool play draw at, and awkward ones.
constexpr PlacedPicture PLACEMENTS[] = {
    {320, 200, {0, 0, 320, 240}},  {320, 200, {7, 5, 960, 720}}, {320, 200, {0, 32, 1280, 960}},
    {320, 200, {1, 1, 266, 200}},  {320, 200, {0, 0, 200, 150}}, {640, 480, {0, 0, 640, 480}},
    {640, 480, {3, 0, 1280, 960}}, {7, 5, {2, 2, 23, 11}},       {1, 1, {0, 0, 3, 2}},
};

TEST(FrameScaleTest, IndexedPicturesLookAsTheirColoursScaled) {
    constexpr uint32_t UNTOUCHED = 0xDEADBEEF;
    for (const PlacedPicture& p : PLACEMENTS) {
        SCOPED_TRACE(testing::Message() << p.source_width << " x " << p.source_height << " onto "
                                        << p.rect.width << " x " << p.rect.height);
        const IndexedPicture picture = indexed_picture(p.source_width, p.source_height);
        const std::vector<uint32_t> pixels = picture.as_pixels();
        const int32_t pitch = p.rect.x + p.rect.width + 5;
        const size_t size = static_cast<size_t>(pitch) * (p.rect.y + p.rect.height + 3);
        std::vector<uint32_t> from_indices(size, UNTOUCHED), from_pixels(size, UNTOUCHED);
        frame_scale(picture.source(), from_indices.data(), pitch, p.rect);
        frame_scale(frame_pixel_source(pixels.data(), p.source_width, p.source_height), from_pixels.data(),
                    pitch, p.rect);
        // Compares the entire buffers, so a write outside the rectangle by only one of the two
        // scalings fails too.
        EXPECT_EQ(from_indices, from_pixels);
    }
}

// A change to an indexed picture: some pixels get other indices, some
// colours other values (seen wherever their index is used).
struct IndexedChange {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> pixels;  // x, y of pixels given another index
    std::vector<int32_t> recoloured;                  // colour entries given another colour
    // Only false is acted on: it demands an empty report. A true entry is judged by the pixels
    // themselves.
    bool shows;                                       // whether the picture looks different
};

// `unused_colour` is an entry that no pixel of `picture` uses.
std::vector<IndexedChange> indexed_changes(const IndexedPicture& picture, uint8_t unused_colour) {
    const int32_t w = picture.width, h = picture.height;
    // The positions follow the picture's size so that they exist even at 1 x 1. There the two
    // pixels far apart are one and the same, and its index simply moves twice, 0 to 1 to 2, which
    // still changes its colour.
    std::vector<IndexedChange> changes = {
        {"nothing", {}, {}, false},
        {"one pixel at the end of the last line", {{w - 1, h - 1}}, {}, true},
        {"one pixel at the start of a line", {{0, h / 2}}, {}, true},
        {"two pixels on a line, far apart", {{0, h / 3}, {w - 1, h / 3}}, {}, true},
        {"a colour no pixel uses", {}, {unused_colour}, false},
        {"the colour of the first pixel", {}, {picture.indices[0]}, true},
    };
    IndexedChange block{"a block of pixels", {}, {}, true};
    for (int32_t y = h / 4; y < h / 2 + 1; ++y)
        for (int32_t x = w / 3; x < w / 2 + 1; ++x) block.pixels.push_back({x, y});
    changes.push_back(block);
    // Changes indices and a colour entry at once, so the comparison has to follow both the pixel
    // and the table.
    IndexedChange scattered{
        "scattered pixels and a colour", {}, {picture.indices[picture.indices.size() / 2]}, true};
    for (int32_t y = 0; y < h; y += 3)
        for (int32_t x = y % 11; x < w; x += 29) scattered.pixels.push_back({x, y});
    changes.push_back(scattered);
    return changes;
}

// Works on a copy, so `before` can serve every change in turn. It must not contain unused_colour
// itself, or recolouring that entry would show.
IndexedPicture changed(const IndexedPicture& before, const IndexedChange& change, uint8_t unused_colour) {
    IndexedPicture after = before;
    for (const auto& [x, y] : change.pixels) {
        uint8_t& index = after.indices[static_cast<size_t>(y) * before.width + x];
        // Another index of another colour.
        index = static_cast<uint8_t>(index + 1 == unused_colour ? index + 2 : index + 1);
    }
    // The entry changes for every pixel that uses it, even though no index is touched.
    for (int32_t c : change.recoloured) after.colours[c] ^= 0x00FFFFFF;
    return after;
}

// Whether a source pixel whose colour changed lies on the source line under
// target line `y`, near target column `x`.
bool changed_source_near(const IndexedPicture& before, const IndexedPicture& after, const PlacedPicture& p,
                         int32_t y, int32_t x) {
    // y counts from the top of the target, so the rectangle's offset comes off first. The caller
    // must pass a line inside the rectangle for the result to index the source.
    const auto source_line = static_cast<int32_t>((2 * int64_t{y - p.rect.y} + 1) * p.source_height /
                                                  (2 * int64_t{p.rect.height}));
    // Rounded up: 960 / 320 gives 3, while 23 columns from 7 give 4, the width of the wider ones.
    const int32_t step = (p.rect.width + p.source_width - 1) / p.source_width;  // widest source column
    // At 1280 from 320 the step is 4, so a rewritten pixel may lie up to 53 target pixels from the
    // left edge of a changed source column.
    const int32_t reach = 32 + 16 + step + 1;
    for (int32_t s = 0; s < p.source_width; ++s) {
        const size_t i = static_cast<size_t>(source_line) * p.source_width + s;
        // Compares colours and not indices, so a recoloured entry counts as a change and a
        // different index alone would not.
        if (before.colours[before.indices[i]] == after.colours[after.indices[i]]) continue;
        // The left edge of source column s in the target: column 100 of 320 drawn 960 wide at x =
        // 7 lands at 307.
        const int32_t at = p.rect.x + static_cast<int32_t>(int64_t{s} * p.rect.width / p.source_width);
        if (x >= at - reach && x <= at + reach) return true;
    }
    return false;
}

// Checks the same promise as the test for plain pixels, but pixel by pixel: a line with a change
// may be rewritten only close to that change, and a colour entry may change without any index
// doing so.
TEST(FrameScaleChangesTest, IndexedChangesDrawTheSameAsAWholeRedrawAndOnlyNearWhatChanged) {
    constexpr uint32_t UNTOUCHED = 0xDEADBEEF;
    for (const PlacedPicture& p : PLACEMENTS) {
        IndexedPicture before = indexed_picture(p.source_width, p.source_height);
        // One entry that no pixel uses, for the change that must show nothing.
        const uint8_t unused_colour = 255;
        // Has to come before the old picture is scaled and the changes are built, as both rely on
        // entry 255 being absent.
        for (uint8_t& index : before.indices) index = index == unused_colour ? 0 : index;
        const int32_t pitch = p.rect.x + p.rect.width + 5;
        const int32_t lines = p.rect.y + p.rect.height + 3;
        const size_t size = static_cast<size_t>(pitch) * lines;
        std::vector<uint32_t> shown_before(size, UNTOUCHED);
        frame_scale(before.source(), shown_before.data(), pitch, p.rect);

        for (const IndexedChange& change : indexed_changes(before, unused_colour)) {
            SCOPED_TRACE(testing::Message()
                         << change.name << ", " << p.source_width << " x " << p.source_height << " onto "
                         << p.rect.width << " x " << p.rect.height);
            const IndexedPicture after = changed(before, change, unused_colour);
            std::vector<uint32_t> expected(size, UNTOUCHED);
            frame_scale(after.source(), expected.data(), pitch, p.rect);

            // Pixels whose look stays are marked in the target: drawing may
            // write some of them again, but only near a change on its line.
            std::vector<uint32_t> target = shown_before;
            // Erases unchanged pixels one by one, on changed lines too. What differs between the
            // two pictures keeps its old value, so a pixel that is not redrawn stays visibly
            // wrong.
            for (size_t i = 0; i < size; ++i) {
                if (target[i] != UNTOUCHED && target[i] == expected[i]) target[i] = UNTOUCHED;
            }
            const FrameChanges changes =
                frame_scale_changes(before.source(), after.source(), target.data(), pitch, p.rect);
            ASSERT_LE(changes.count, FRAME_CHANGED_AREAS_MAX);
            // Recolouring an entry that no pixel uses must report nothing, although the colour
            // tables differ.
            if (!change.shows) {
                EXPECT_EQ(changes.count, 0);
            }

            for (int32_t y = 0; y < lines; ++y) {
                const uint32_t* row = &target[static_cast<size_t>(y) * pitch];
                const uint32_t* want = &expected[static_cast<size_t>(y) * pitch];
                const uint32_t* had = &shown_before[static_cast<size_t>(y) * pitch];
                for (int32_t x = 0; x < pitch; ++x) {
                    // These pixels must be drawn and reported. The remaining ones were erased, so
                    // any value other than the filler there means they were written again.
                    if (had[x] != want[x]) {
                        ASSERT_EQ(row[x], want[x]) << "not drawn at " << x << ", " << y;
                        const bool reported = std::any_of(
                            changes.areas, changes.areas + changes.count, [&](const FrameRect& a) {
                                return x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height;
                            });
                        ASSERT_TRUE(reported) << x << ", " << y;
                    } else if (row[x] != UNTOUCHED) {
                        // In the margins the wanted value is the filler, so a write there fails
                        // here and returns before changed_source_near is called with a line
                        // outside the rectangle.
                        ASSERT_EQ(row[x], want[x]) << x << ", " << y;
                        // Written again though it looked the same: a source
                        // pixel of this line changed within a span's joining
                        // gap, a cache line and a source column of it.
                        ASSERT_TRUE(changed_source_near(before, after, p, y, x))
                            << "written far from any change at " << x << ", " << y;
                    }
                }
            }
            // The areas must be non-empty and stay within the drawn rectangle, not merely within
            // the target buffer.
            for (int32_t i = 0; i < changes.count; ++i) {
                const FrameRect& a = changes.areas[i];
                EXPECT_TRUE(a.width > 0 && a.height > 0 && a.x >= p.rect.x && a.y >= p.rect.y &&
                            a.x + a.width <= p.rect.x + p.rect.width &&
                            a.y + a.height <= p.rect.y + p.rect.height)
                    << "area " << i << " outside the picture";
            }
        }
    }
}
