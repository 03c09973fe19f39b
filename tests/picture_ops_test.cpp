// SPDX-License-Identifier: MIT
// Scaling to fit, the one-palette quantizer, GIF frame delays, contact
// sheets and replace-on-success output files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <set>
#include <vector>

#include "tests/media_fixture.h"
#include "tools/make/gif_delay_timing.h"
#include "tools/media/contact_sheet.h"
#include "tools/media/frame_delays.h"
#include "tools/media/palette_quantize.h"
#include "tools/media/picture_fit.h"
#include "tools/media/png_io.h"

namespace {

// The expected values are left, top, width and height in a 320 x 200 frame. 640 x 480 scales by
// 200/480 to 266.7, rounded to 267, and the odd rest of 53 leaves 26 on the left. 1 x 1000 would
// be 0.2 pixels wide and is kept at 1.
TEST(FitPlacement, KeepsProportionsAndCentres) {
    const struct {
        int width, height;
        FitPlacement expected;
    } cases[] = {
        {320, 200, {0, 0, 320, 200}},  {640, 400, {0, 0, 320, 200}}, {160, 100, {0, 0, 320, 200}},
        {100, 100, {60, 0, 200, 200}}, {640, 100, {0, 75, 320, 50}}, {640, 480, {26, 0, 267, 200}},
        {1, 1000, {159, 0, 1, 200}},   {1000, 1, {0, 99, 320, 1}},   {321, 200, {0, 0, 320, 199}},
    };
    for (const auto& c : cases) {
        const FitPlacement got = fit_placement(c.width, c.height, 320, 200);
        EXPECT_EQ((std::vector<int>{got.left, got.top, got.width, got.height}),
                  (std::vector<int>{c.expected.left, c.expected.top, c.expected.width, c.expected.height}))
            << c.width << "x" << c.height;
    }
}

// Calls color once for each pixel, row by row from the top left. A function that keeps state, such
// as a noise generator, therefore gives the same picture each time it starts from the same state.
Picture solid_rgb(int width, int height, const std::function<std::array<uint8_t, 3>(int, int)>& color) {
    Picture p;
    p.width = width, p.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto c = color(x, y);
            p.rgb.insert(p.rgb.end(), c.begin(), c.end());
        }
    }
    return p;
}

TEST(PictureFit, ShrinkingAveragesTheCoveredArea) {
    // A 2 x 2 checker of 0 and 200 in red, 640 x 400: every output pixel covers
    // one whole checker cell, so all come out at the mean.
    const Picture checker = solid_rgb(640, 400, [](int x, int y) {
        // Red is the checker, and each 2 x 2 block has two pixels of 0 and two of 200, so its mean
        // is 100. Green changes at source column 320, which is output column 160, and shows that
        // left and right stay in place.
        return std::array<uint8_t, 3>{uint8_t((x + y) % 2 ? 200 : 0), uint8_t(x < 320 ? 10 : 90), 7};
    });
    const Picture fitted = picture_fit(checker, 320, 200, FitAspect::SQUARE);
    ASSERT_EQ(fitted.rgb.size(), 320u * 200 * 3);
    std::set<int> reds;
    for (size_t i = 0; i < fitted.rgb.size(); i += 3) reds.insert(fitted.rgb[i]);
    // The set holds every red level in the output, so one pixel with another mean makes this fail.
    EXPECT_EQ(reds, std::set<int>{100});
    // Output column 10 covers source columns 20 and 21, left of the green edge. Column 300 covers
    // 600 and 601, right of it.
    EXPECT_EQ(fitted.rgb[3 * 10 + 1], 10);
    EXPECT_EQ(fitted.rgb[3 * 300 + 1], 90);
    EXPECT_FALSE(fitted.indexed);
}

// Rows fed one at a time give each output pixel the mean of the source area
// it covers, worked out here with exact fractions, whether a source row
// reaches one output row or several; a window writes its pixels only.
TEST(AreaScaler, RowByRowGivesTheMeanOfEachCoveredArea) {
    struct Case {
        int32_t source_width, source_height, output_width, output_height;
    };
    // The sizes cover shrinking by uneven ratios, enlarging both ways, an unchanged width with
    // fewer rows, and no scaling at all.
    for (const Case& c : {Case{13, 17, 5, 4}, Case{7, 3, 9, 11}, Case{6, 10, 6, 3}, Case{4, 4, 4, 4}}) {
        SCOPED_TRACE(std::to_string(c.source_width) + "x" + std::to_string(c.source_height) + " to " +
                     std::to_string(c.output_width) + "x" + std::to_string(c.output_height));
        // The x * y term makes the pattern differ from row to row by more than a constant, so
        // mixed-up rows or columns change the means.
        const auto value = [](int x, int y, int ch) { return (x * 37 + y * 91 + ch * 53 + x * y * 7) % 256; };
        Bytes source(static_cast<size_t>(c.source_width) * c.source_height * 3);
        for (int y = 0; y < c.source_height; ++y)
            for (int x = 0; x < c.source_width; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    source[(size_t(y) * c.source_width + x) * 3 + ch] = static_cast<uint8_t>(value(x, y, ch));
        // Overlap of [a * n, (a + 1) * n) and [b * m, (b + 1) * m) on a grid
        // where the source side is m units and the output side n.
        const auto overlap = [](int64_t a, int64_t n, int64_t b, int64_t m) {
            // Both sides are measured in whole units, so nothing is rounded. From 13 to 5 pixels,
            // source pixel 2 covers units 10 to 15 and output pixel 0 covers 0 to 13, an overlap
            // of 3.
            return std::max<int64_t>(0, std::min((a + 1) * n, (b + 1) * m) - std::max(a * n, b * m));
        };
        const size_t output_bytes = static_cast<size_t>(c.output_width) * c.output_height * 3;
        Bytes whole(output_bytes, 0);
        {
            AreaScaler scaler(c.source_width, c.source_height, c.output_width, c.output_height,
                              {0, 0, c.output_width, c.output_height}, whole.data(), c.output_width * 3);
            ASSERT_EQ(scaler.first_row(), 0);
            ASSERT_EQ(scaler.end_row(), c.source_height);
            // Each source row from first_row() up to, but not including, end_row() is added once,
            // in order from the top.
            for (int y = 0; y < c.source_height; ++y) scaler.add_row(&source[size_t(y) * c.source_width * 3]);
        }
        for (int oy = 0; oy < c.output_height; ++oy) {
            for (int ox = 0; ox < c.output_width; ++ox) {
                for (int ch = 0; ch < 3; ++ch) {
                    int64_t sum = 0;
                    for (int y = 0; y < c.source_height; ++y)
                        for (int x = 0; x < c.source_width; ++x)
                            sum += overlap(x, c.output_width, ox, c.source_width) *
                                   overlap(y, c.output_height, oy, c.source_height) * value(x, y, ch);
                    // An output pixel is source_width units wide and source_height units high. The
                    // weights in the sum add up to that product, so dividing by it gives the mean.
                    const double mean =
                        static_cast<double>(sum) / (int64_t{c.source_width} * c.source_height);
                    // Rounding to a whole level may be off by up to 0.5; the small extra allows
                    // for the floating-point division.
                    EXPECT_NEAR(whole[(size_t(oy) * c.output_width + ox) * 3 + ch], mean, 0.5 + 1e-6)
                        << ox << "," << oy;
                }
            }
        }
        // The lower right part alone, from only the source rows it needs.
        const PictureRect window{c.output_width / 2, c.output_height / 2, c.output_width, c.output_height};
        // The filler marks the bytes outside the window, which the scaler must leave alone. The
        // buffer has the size of the whole output because pixels in the window keep their position
        // in the full picture.
        Bytes part(output_bytes, 0xEE);
        AreaScaler scaler(c.source_width, c.source_height, c.output_width, c.output_height, window,
                          part.data(), c.output_width * 3);
        // The scaler itself says which source rows the window needs, and the rows above and below
        // that range are not fed.
        for (int y = scaler.first_row(); y < scaler.end_row(); ++y)
            scaler.add_row(&source[size_t(y) * c.source_width * 3]);
        for (int oy = 0; oy < c.output_height; ++oy) {
            for (int ox = 0; ox < c.output_width; ++ox) {
                const bool inside = ox >= window.left && oy >= window.top;
                const size_t at = (size_t(oy) * c.output_width + ox) * 3;
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_EQ(part[at + ch], inside ? whole[at + ch] : 0xEE) << ox << "," << oy;
            }
        }
    }
}

TEST(PictureFit, IndexedPicturesKeepEntriesAndABlackBorder) {
    Picture square;
    square.width = square.height = 2;
    square.indexed = true;
    square.indices = {1, 2, 3, 1};
    // Entry 1 becomes pure red, entry 2 pure green and entry 3 pure blue, since each entry takes
    // three bytes.
    square.palette[3] = 200, square.palette[7] = 150, square.palette[11] = 100;  // entry 0 black
    for (int i = 0; i < 4; ++i) {
        // The rgb data is filled from the palette, so that both forms of the picture show the same
        // colours.
        square.rgb.insert(square.rgb.end(), &square.palette[3 * square.indices[i]],
                          &square.palette[3 * square.indices[i]] + 3);
    }
    // The 2 x 2 picture becomes a 200 x 200 square from column 60 to 259, and each source pixel
    // fills 100 x 100 of it.
    const Picture fitted = picture_fit(square, 320, 200, FitAspect::SQUARE);
    ASSERT_TRUE(fitted.indexed);
    const auto at = [&](int x, int y) { return fitted.indices[static_cast<size_t>(y) * 320 + x]; };
    EXPECT_EQ(at(0, 0), 0);  // border
    EXPECT_EQ(at(59, 100), 0);
    EXPECT_EQ(at(60, 0), 1);  // top left quarter of the 200 x 200 square
    EXPECT_EQ(at(259, 0), 2);
    EXPECT_EQ(at(60, 199), 3);
    EXPECT_EQ(at(259, 199), 1);
    EXPECT_EQ(at(260, 50), 0);
    // Column 200, row 100 is in the lower right quarter, whose entry is 1 with the colour (200, 0,
    // 0).
    EXPECT_EQ(fitted.rgb[3 * (100 * 320 + 200) + 1], 0);  // entry 1's colour has no green
    EXPECT_EQ(fitted.rgb[3 * (100 * 320 + 200) + 0], 200);

    // Without a black entry the border cannot be drawn with the palette.
    for (size_t i = 12; i < 768; ++i) square.palette[i] = 50;
    square.palette[0] = 9;
    square.palette[1] = 9;
    EXPECT_FALSE(picture_fit(square, 320, 200, FitAspect::SQUARE).indexed);
}

TEST(PictureFit, ScreenAspectGivesThePictureTheShapeTheScreenShows) {
    // A frame pixel is shown 6/5 as tall as wide: a 4:3 picture fills the
    // frame, a square one is 6/5 as wide as high in pixels, a 16:9 one gets
    // black above and below.
    const struct {
        // In frame pixels a height counts 5/6. 1280 x 720 acts like 1280 x 600 and fits as 320 x
        // 150 with 25 rows above. 100 x 1000 acts like 100 x 833.3 and becomes 24 x 200 with 148
        // columns on the left.
        int width, height;
        FitPlacement expected;
    } cases[] = {
        {640, 480, {0, 0, 320, 200}},
        {2, 2, {40, 0, 240, 200}},
        {1280, 720, {0, 25, 320, 150}},
        {100, 1000, {148, 0, 24, 200}},
    };
    for (const auto& c : cases) {
        const Picture grey = solid_rgb(c.width, c.height, [](int, int) {
            return std::array<uint8_t, 3>{90, 90, 90};
        });
        const Picture fitted = picture_fit(grey, 320, 200, FitAspect::SCREEN);
        // The grey area is the placement; everything else is black.
        int left = 320, top = 200, right = 0, bottom = 0;
        // Finds the box around all pixels that are not black. The box starts inverted, so the
        // first grey pixel sets all four sides, and right and bottom lie one past the last grey
        // pixel.
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                if (fitted.rgb[(static_cast<size_t>(y) * 320 + x) * 3] == 0) continue;
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
            }
        }
        EXPECT_EQ((std::array<int, 4>{left, top, right - left, bottom - top}),
                  (std::array<int, 4>{c.expected.left, c.expected.top, c.expected.width, c.expected.height}))
            << c.width << "x" << c.height;
    }
}

TEST(PictureFit, UpdatingTheChangedPartGivesWhatAWholeFitGives) {
    // Sources larger and smaller than the frame, with and without entries;
    // after each change of a rectangle the updated picture must equal a
    // whole fit of the changed source, pixel for pixel.
    struct Case {
        int width, height;
        bool indexed;
    };
    // The rectangles exclude their right and bottom edges. They cover the first pixel, a single
    // inner pixel, a large area, two pixels near the lower right corner and a full row.
    const PictureRect changes[] = {
        {0, 0, 1, 1}, {517, 311, 518, 312}, {40, 7, 300, 90}, {998, 699, 1000, 700}, {0, 350, 1000, 351}};
    for (const Case& c :
         {Case{1000, 700, false}, Case{1000, 700, true}, Case{1000, 999, true}, Case{80, 50, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                     (c.indexed ? " indexed" : ""));
        Picture source = solid_rgb(c.width, c.height, [](int x, int y) {
            return std::array<uint8_t, 3>{uint8_t(x * 7), uint8_t(y * 3), uint8_t(x ^ y)};
        });
        source.indexed = c.indexed;
        if (c.indexed) {
            for (int i = 0; i < 768; ++i) source.palette[i] = static_cast<uint8_t>(i * 5);
            // A black entry lets the border be drawn with the palette, so that the fitted picture
            // can stay indexed.
            source.palette[0] = source.palette[1] = source.palette[2] = 0;
            source.indices.resize(static_cast<size_t>(c.width) * c.height);
            for (size_t i = 0; i < source.indices.size(); ++i) {
                // The multiplication comes before the shift, and the cast keeps bits 24 to 31 of
                // the product. Neighbouring pixels get scattered entries: i = 0, 1, 2 give 0, 158
                // and 60.
                source.indices[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
                std::copy_n(&source.palette[3 * size_t{source.indices[i]}], 3, &source.rgb[3 * i]);
            }
        }
        for (const FitAspect aspect : {FitAspect::SCREEN, FitAspect::SQUARE}) {
            // The same fitted picture is carried through all the changes, so an error left by one
            // update also shows in the comparisons after it.
            Picture fitted = picture_fit(source, 320, 200, aspect);
            uint8_t level = 1;
            for (const PictureRect& change : changes) {
                // The rectangles are written for the large sources and are cut to fit smaller
                // ones. Limiting left and top to the last pixel keeps at least one pixel in each:
                // for 80 x 50, the second becomes column 79, row 49.
                const PictureRect r{std::min(change.left, c.width - 1), std::min(change.top, c.height - 1),
                                    std::min(change.right, c.width), std::min(change.bottom, c.height)};
                for (int32_t y = r.top; y < r.bottom; ++y) {
                    for (int32_t x = r.left; x < r.right; ++x) {
                        const size_t at = static_cast<size_t>(y) * c.width + x;
                        if (c.indexed) source.indices[at] = level;
                        const uint8_t* colour = c.indexed ? &source.palette[3 * size_t{level}] : &level;
                        // Without entries, colour points at the single byte level, so it must not
                        // be indexed by channel. The condition uses level itself for all three
                        // channels.
                        for (int ch = 0; ch < 3; ++ch)
                            source.rgb[3 * at + ch] = c.indexed ? colour[ch] : level;
                    }
                }
                // The levels run 1, 38, 75, 112, 149, so each change writes a value different from
                // the one before it.
                level = static_cast<uint8_t>(level + 37);
                // The source must already hold the change when this is called, and r must cover
                // every pixel that changed since the last call.
                picture_fit_update(source, r, aspect, &fitted);
                const Picture whole = picture_fit(source, 320, 200, aspect);
                EXPECT_EQ(fitted.indexed, whole.indexed);
                EXPECT_TRUE(fitted.rgb == whole.rgb) << r.left << "," << r.top;
                EXPECT_TRUE(fitted.indices == whole.indices) << r.left << "," << r.top;
            }
        }
    }
}

TEST(Quantizer, FewShowableColoursComeBackExactly) {
    // 150 colours spread over three frames, each exactly showable in 6 bits.
    AnimationQuantizer quantizer;
    std::vector<Picture> frames;
    for (int f = 0; f < 3; ++f) {
        frames.push_back(solid_rgb(320, 200, [f](int x, int y) {
            // Each frame has 40 tiles of 40 x 40 pixels. k runs over 0 to 39, 50 to 89 and 100 to
            // 139 in the three frames, so the palette has to take in colours from all of them.
            const int k = (x / 40 + (y / 40) * 8 + f * 50) % 150;
            return std::array<uint8_t, 3>{dac_level_8bit(uint8_t(k % 64)), dac_level_8bit(uint8_t(k / 3)),
                                          dac_level_8bit(uint8_t((k * 7) % 64))};
        }));
        std::string error;
        // All frames are added before make_palette, and remap comes after it, because the one
        // palette must serve every frame.
        ASSERT_TRUE(quantizer.add_frame(frames.back(), &error)) << error;
    }
    std::string error;
    ASSERT_TRUE(quantizer.make_palette(&error)) << error;
    EXPECT_LE(quantizer.palette_size(), 256);
    Bytes indices(64000);
    for (const Picture& frame : frames) {
        quantizer.remap(frame, false, indices.data());
        for (size_t i = 0; i < indices.size(); ++i) {
            for (size_t c = 0; c < 3; ++c) {
                // The palette stores 6-bit levels, which have to be widened to 8 bits before they
                // can be compared with the frame.
                ASSERT_EQ(dac_level_8bit(quantizer.palette()[3 * indices[i] + c]), frame.rgb[3 * i + c]) << i;
            }
        }
    }
}

// A smooth field of far more than 256 colours.
Picture gradient() {
    return solid_rgb(320, 200, [](int x, int y) {
        return std::array<uint8_t, 3>{uint8_t(x * 255 / 319), uint8_t(y * 255 / 199),
                                      uint8_t((x + y) * 255 / 518)};
    });
}

TEST(Quantizer, ManyColoursMapToTheNearestShownEntry) {
    AnimationQuantizer quantizer;
    const Picture frame = gradient();
    std::string error;
    ASSERT_TRUE(quantizer.add_frame(frame, &error)) << error;
    ASSERT_TRUE(quantizer.make_palette(&error)) << error;
    ASSERT_GT(quantizer.palette_size(), 128);
    // These are 6-bit levels, so 63 is the largest that is valid.
    for (uint8_t level : quantizer.palette()) ASSERT_LE(level, 63);
    Bytes indices(64000);
    quantizer.remap(frame, false, indices.data());
    const auto shown = [&](int entry, int c) {
        return int(dac_level_8bit(quantizer.palette()[3 * entry + c]));
    };
    // Each sampled pixel is compared with the whole palette. Taking every 97th leaves 660 of the
    // 64,000 pixels, spread over different columns.
    for (size_t i = 0; i < indices.size(); i += 97) {
        int best = INT32_MAX;
        for (int e = 0; e < quantizer.palette_size(); ++e) {
            int d = 0;
            for (int c = 0; c < 3; ++c) {
                // The source level is first brought to what the screen can show, so the distance
                // is between two shown colours and not between a shown and an exact one.
                const int diff = int(level_as_shown(frame.rgb[3 * i + c])) - shown(e, c);
                d += diff * diff;
            }
            best = std::min(best, d);
        }
        int got = 0;
        for (int c = 0; c < 3; ++c) {
            const int diff = int(level_as_shown(frame.rgb[3 * i + c])) - shown(indices[i], c);
            got += diff * diff;
        }
        // Distances are compared rather than entry numbers, so any of several equally near entries
        // is accepted.
        ASSERT_EQ(got, best) << "pixel " << i;
    }
}

TEST(Quantizer, EightBitLevelsKeepNearColoursApartAndManyColoursClose) {
    // Each case: one frame, and the largest mean error per channel allowed
    // once it is mapped (0: every pixel exact).
    const struct {
        const char* name;
        Picture frame;
        double largest_mean_error;
    } cases[] = {
        // 200 colours, each one level away from the next in red and green.
        {"near colours",
         solid_rgb(200, 50,
                   [](int x, int) {
                       // Both levels move by one for each column, so a palette limited to 6-bit
                       // levels would merge neighbouring colours and miss the error limit of 0.
                       return std::array<uint8_t, 3>{uint8_t(x), uint8_t(255 - x), 77};
                   }),
         0},
        // Over 300,000 colours: more than the count hands over one by one.
        {"many colours",
         solid_rgb(
             1024, 512,
             [](int x, int y) {
                 return std::array<uint8_t, 3>{uint8_t(x / 4), uint8_t(y / 2), uint8_t((x + 3 * y) % 256)};
             }),
         10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationQuantizer quantizer(PaletteLevels::EIGHT_BIT);
        std::string error;
        ASSERT_TRUE(quantizer.add_frame(c.frame, &error)) << error;
        ASSERT_TRUE(quantizer.make_palette(&error)) << error;
        Bytes indices(c.frame.rgb.size() / 3);
        quantizer.remap(c.frame, false, indices.data());
        double total_error = 0;
        int between_levels = 0;
        for (size_t i = 0; i < indices.size(); ++i) {
            for (size_t ch = 0; ch < 3; ++ch) {
                // With EIGHT_BIT the palette levels are used as they are, without the widening
                // that the 6-bit tests need.
                const uint8_t level = quantizer.palette()[3 * indices[i] + ch];
                total_error += std::abs(int(level) - int(c.frame.rgb[3 * i + ch]));
                // Counts the used levels that change when they are brought to a 6-bit level and
                // shown, which means that they lie between such levels.
                between_levels += level != level_as_shown(level);
            }
        }
        // The size of rgb is pixels times three, so the total is averaged over each channel of
        // each pixel.
        EXPECT_LE(total_error / static_cast<double>(c.frame.rgb.size()), c.largest_mean_error);
        // The palette is not narrowed to levels a 6-bit palette holds.
        EXPECT_GT(between_levels, 0);
    }
}

// One picture of 8-bit levels, as a GIF frame of a deep-colour file is
// quantized: every pixel goes to its nearest entry (the lowest of equally
// near ones), a picture of few colours keeps each exactly, and one of many
// colours, handed over as the means of cells, is mapped as closely as when
// every colour is handed over.
TEST(Quantizer, OnePictureMapsEveryPixelToItsNearestEntryAndLosesNothingToCells) {
    uint32_t seed = 99;
    const auto noise = [&seed] {
        // The generator works on unsigned numbers, whose overflow wraps by definition. With its
        // fixed start value, each run sees the same picture.
        seed = seed * 1103515245u + 12345u;
        // The shifted value is at most 65,535 and not negative, so the remainder is 0 to 40 and
        // the result -20 to 20.
        return static_cast<int>(seed >> 16) % 41 - 20;
    };
    const Picture many = solid_rgb(320, 200, [&](int x, int y) {
        return std::array<uint8_t, 3>{uint8_t(std::clamp(x * 255 / 319 + noise(), 0, 255)),
                                      uint8_t(std::clamp(y * 255 / 199 + noise(), 0, 255)),
                                      uint8_t(std::clamp((x ^ y) % 256 + noise(), 0, 255))};
    });
    const Picture few = solid_rgb(320, 200, [](int x, int y) {
        // There are 16 x 10 tiles of 20 x 20 pixels, so k takes the values 0 to 159. That is fewer
        // colours than a palette has entries, and each can have its own.
        const int k = (x / 20 + y / 20 * 16) % 250;
        return std::array<uint8_t, 3>{uint8_t(k), uint8_t(255 - k), uint8_t(k * 37 % 256)};
    });
    struct Mapped {
        Bytes indices;
        double squared_error = 0;
    };
    // Quantizes one picture, checks each pixel against a full search of the palette and returns
    // the sum of the squared errors. The checks are EXPECT ones, because a fatal assertion can't
    // be used in a function that returns a value.
    const auto map = [](const Picture& picture, QuantizeScope scope) {
        AnimationQuantizer quantizer(PaletteLevels::EIGHT_BIT, scope);
        std::string error;
        EXPECT_TRUE(quantizer.add_frame(picture, &error)) << error;
        EXPECT_TRUE(quantizer.make_palette(&error)) << error;
        Mapped out{Bytes(picture.rgb.size() / 3)};
        quantizer.remap(picture, false, out.indices.data());
        const auto& palette = quantizer.palette();
        for (size_t i = 0; i < out.indices.size(); ++i) {
            const auto distance = [&](int entry) {
                int d = 0;
                for (size_t c = 0; c < 3; ++c) {
                    const int diff = int(picture.rgb[3 * i + c]) - int(palette[3 * entry + c]);
                    d += diff * diff;
                }
                return d;
            };
            int nearest = 0;
            // The comparison is strict, so the first of several equally near entries stays the
            // expected one.
            for (int e = 1; e < quantizer.palette_size(); ++e)
                if (distance(e) < distance(nearest)) nearest = e;
            EXPECT_EQ(out.indices[i], nearest) << "pixel " << i;
            // Stops at the first wrong pixel, since one fault could otherwise print thousands of
            // failures. The error sum is then incomplete, but the test has already failed.
            if (out.indices[i] != nearest) break;
            out.squared_error += distance(nearest);
        }
        return out;
    };
    EXPECT_EQ(map(few, QuantizeScope::ONE_PICTURE).squared_error, 0);
    const double by_cells = map(many, QuantizeScope::ONE_PICTURE).squared_error;
    const double by_colours = map(many, QuantizeScope::ANIMATION).squared_error;
    // An exact result here would leave the comparison below with nothing to measure.
    EXPECT_GT(by_colours, 0);
    // Working from cell means may cost at most 2 percent more squared error than working from
    // every colour.
    EXPECT_LE(by_cells, by_colours * 1.02);
}

TEST(Quantizer, DitheringKeepsTheMeanColourOfAreas) {
    AnimationQuantizer quantizer;
    // Few palette entries for a wide gradient: a coarse palette.
    Picture frame = solid_rgb(320, 200, [](int x, int y) {
        return std::array<uint8_t, 3>{uint8_t(x * 255 / 319), uint8_t(x * 255 / 319),
                                      uint8_t(y > 100 ? 200 : 40)};
    });
    // Only this picture is added to the quantizer, so the palette is made from four colours: red
    // and green both 0 or both 255, with blue 40 or 200. The gradient is mapped to it without
    // having been counted.
    Picture few = solid_rgb(320, 200, [](int x, int y) {
        return std::array<uint8_t, 3>{uint8_t(x < 160 ? 0 : 255), uint8_t(x < 160 ? 0 : 255),
                                      uint8_t(y > 100 ? 200 : 40)};
    });
    std::string error;
    ASSERT_TRUE(quantizer.add_frame(few, &error)) << error;
    ASSERT_TRUE(quantizer.make_palette(&error)) << error;
    Bytes plain(64000), dithered(64000);
    quantizer.remap(frame, false, plain.data());
    quantizer.remap(frame, true, dithered.data());
    // Mean red error over 16 x 16 blocks.
    const auto block_error = [&](const Bytes& indices) {
        double total = 0;
        // 200 / 16 is 12, so the last 8 rows fall outside the blocks, and 12 x 20 blocks are
        // averaged.
        for (int by = 0; by < 200 / 16; ++by) {
            for (int bx = 0; bx < 320 / 16; ++bx) {
                double want = 0, got = 0;
                for (int y = by * 16; y < by * 16 + 16; ++y) {
                    for (int x = bx * 16; x < bx * 16 + 16; ++x) {
                        const size_t i = static_cast<size_t>(y) * 320 + x;
                        want += frame.rgb[3 * i];
                        got += dac_level_8bit(quantizer.palette()[3 * indices[i]]);
                    }
                }
                // The sums are taken before the difference, so errors of opposite sign within a
                // block cancel. That is the effect of dithering being measured; 256 is the number
                // of pixels in a block.
                total += std::abs(want - got) / 256;
            }
        }
        return total / (20 * 12);
    };
    EXPECT_LT(block_error(dithered), 8.0);
    // Around column 100 the red level is about 80, nearer to 0 than to 255. Plain mapping is
    // therefore wrong in the same direction over whole blocks, while dithering mixes entries to
    // come near the mean.
    EXPECT_GT(block_error(plain), 4 * block_error(dithered));
}

TEST(FrameDelays, RoundingNeverDrifts) {
    // One speed unit is 65 x 256 / 1,193,182 s = 1.394590 hundredths.
    const struct {
        int16_t speed;
        uint16_t first;
        double exact_cs;
    } cases[] = {{1, 1, 1.394590},      {5, 7, 6.972951},       {7, 10, 9.762132},
                 {72, 100, 100.410499}, {504, 703, 702.873493}, {1000, 1395, 1394.590264}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        EXPECT_EQ(frame_delay_cs(c.speed, 0), c.first);
        double total = 0;
        for (int32_t i = 0; i < 5000; ++i) {
            const uint16_t delay = frame_delay_cs(c.speed, i);
            // A single delay may be a whole hundredth off, as it also makes up for the rounding of
            // earlier ones.
            ASSERT_LE(std::abs(delay - c.exact_cs), 1.0) << i;
            total += delay;
            // The running total must stay the nearest whole number to the exact time. For speed 1
            // the exact totals 1.39, 2.79 and 4.18 require 1, 3 and 4, so the delays are 1, 2 and
            // 1. Constants off by up to 0.0000005 add at most 0.0025 over 5000 frames, hence
            // 0.503.
            ASSERT_LE(std::abs(total - (i + 1) * c.exact_cs), 0.503) << i;  // the constants have 6 decimals
        }
    }
    // Speed 0 and negative speeds do not wait.
    for (int16_t speed : {int16_t{0}, int16_t{-1}, int16_t{-1000}})
        EXPECT_EQ(frame_delay_cs(speed, 3), 0) << speed;
}

TEST(FrameDelays, MillisecondSpeedsDivideEveryDelay) {
    const struct {
        // Delays are in hundredths of a second and the speed in milliseconds. 6, 9 and 15 share
        // the divisor 3, which gives a speed of 30 ms and 2, 3 and 5 repeats. 0, 1 and 5 count as
        // 10, 10 and 5, which gives 50 ms and 2, 2 and 1.
        const char* name;
        std::vector<int32_t> delays_cs;
        int32_t speed_ms;
        std::vector<int32_t> repeats;
    } cases[] = {
        {"one delay", {4, 4, 4}, 40, {1, 1, 1}},
        {"a common divisor", {6, 9, 15}, 30, {2, 3, 5}},
        {"no common divisor but 1", {7, 10}, 10, {7, 10}},
        {"below 2 shown as 10", {0, 1, 5}, 50, {2, 2, 1}},
        // 655.35 s is longer than the speed may be: its largest divisor that fits, 43.69 s.
        {"longer than a speed holds", {65535}, 43690, {15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the longest speed allowed, in milliseconds. 655,350 ms is over
        // it, and 15 is the smallest whole number that divides it into equal parts of at most
        // 60,000.
        const DelayTiming timing = timing_from_delays_ms(c.delays_cs, 60000);
        EXPECT_EQ(timing.speed, c.speed_ms);
        EXPECT_EQ(timing.repeats, c.repeats);
        // Each repeat is a frame of its own, so the frame count is the sum of the repeats, for
        // example 2 + 3 + 5 = 10.
        EXPECT_EQ(timing.frames, std::accumulate(c.repeats.begin(), c.repeats.end(), int64_t{0}));
    }
}

TEST(ContactSheet, ThumbnailsInRowsWithTheirNumbers) {
    const std::string dir = fixture_temp_dir();
    const int frames = 13;
    ColorMap palette{};
    for (int e = 0; e < 256; ++e)
        palette[3 * e] = uint8_t(e), palette[3 * e + 1] = uint8_t(255 - e), palette[3 * e + 2] = 9;
    std::FILE* file = std::fopen((dir + "/sheet.png").c_str(), "wb");
    {
        // The inner block ends the writer's life before the file is closed, and the file is closed
        // before it is read back.
        ContactSheetWriter sheet(file, frames, 320, 200);
        for (int f = 0; f < frames; ++f) {
            // Each frame is filled with one entry, from 0 up to 12 * 19 = 228, so the thumbnails
            // can be told apart and the number still fits in a byte.
            const Bytes pixels(64000, uint8_t(f * 19));
            ASSERT_TRUE(sheet.add_frame(pixels.data(), palette.data())) << sheet.error();
        }
        ASSERT_TRUE(sheet.finish()) << sheet.error();
    }
    std::fclose(file);
    Picture png;
    std::string error;
    ASSERT_TRUE(png_read_picture(dir + "/sheet.png", &png, &error)) << error;
    const SheetSize size = contact_sheet_size(frames);
    EXPECT_EQ(png.width, size.width);
    EXPECT_EQ(png.height, size.height);
    // 13 frames take two rows of up to 10 cells. The extra gap is the margin before the first
    // column and above the first row.
    EXPECT_EQ(size.width, SHEET_GAP + 10 * SHEET_CELL_WIDTH);
    EXPECT_EQ(size.height, SHEET_GAP + 2 * SHEET_CELL_HEIGHT);
    const auto pixel = [&](int x, int y, int c) {
        return png.rgb[(static_cast<size_t>(y) * png.width + x) * 3 + c];
    };
    std::vector<int> ink(frames);
    for (int f = 0; f < frames; ++f) {
        const int left = SHEET_GAP + (f % 10) * SHEET_CELL_WIDTH,
                  top = SHEET_GAP + (f / 10) * SHEET_CELL_HEIGHT;
        // The point lies inside the thumbnail, away from its edges. As the frame has a single
        // colour, scaling can't change it.
        EXPECT_EQ(pixel(left + 40, top + 25, 0), f * 19) << "frame " << f + 1;
        EXPECT_EQ(pixel(left + 40, top + 25, 1), 255 - f * 19);
        for (int y = top + SHEET_THUMB_HEIGHT; y < top + SHEET_THUMB_HEIGHT + SHEET_LABEL_HEIGHT; ++y) {
            // Counts the label pixels in the ink colour in the strip right below the thumbnail,
            // looking at the red channel only.
            for (int x = left; x < left + SHEET_THUMB_WIDTH; ++x) ink[f] += pixel(x, y, 0) == SHEET_INK;
        }
    }
    // "1" and "11" (the same digit twice), "8" has the most ink of the digits.
    EXPECT_GT(ink[0], 0);
    // Index 10 is frame 11. Its label has the digit 1 twice, so it must have exactly twice the ink
    // of frame 1.
    EXPECT_EQ(ink[10], 2 * ink[0]);
    EXPECT_GT(ink[7], ink[0]);
    // The unused cells of the last row stay background.
    EXPECT_EQ(pixel(SHEET_GAP + 5 * SHEET_CELL_WIDTH + 40, SHEET_GAP + SHEET_CELL_HEIGHT + 25, 0),
              SHEET_BACKGROUND);
}

}  // namespace
