// SPDX-License-Identifier: MIT
// The web page's window onto the library with deep-colour FLC files: the
// picture it hands the page is the library's RGB view, opaque.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/flic_reader.h"
#include "anim/flic_rgb.h"
#include "tests/deep_flc_fixture.h"
#include "web/wasm_api.h"

namespace {

TEST(WebDeep, PictureIsTheRgbViewOfEachFrame) {
    constexpr int32_t width = 11, height = 4;
    for (const DeepFormat& format : DEEP_FORMATS) {
        SCOPED_TRACE(format.name);
        const DeepImage first = deep_test_image(width, height, format.bytes_per_pixel, 0);
        const DeepImage second = deep_test_image(width, height, format.bytes_per_pixel, 1);
        const FixtureBytes file =
            deep_file(width, height, format.depth,
                      {fixture_frame({deep_chunk(FLC_DTA_COPY, deep_copy_payload(first))}),
                       fixture_frame({deep_chunk(FLC_DTA_LC, deep_delta_payload(first, second))})},
                      format.magic);
        ASSERT_EQ(web_anim_load(file.data(), static_cast<int32_t>(file.size())), ERR_OK);
        for (const DeepImage* image : {&first, &second}) {
            FixtureBytes pixels = image->bytes;
            FixtureBytes map(FLI_COLOR_MAP_BYTES, 0);
            const FlicCanvas canvas{pixels.data(), width, height, map.data(), format.pixels};
            FixtureBytes want;
            FixtureBytes line(3 * width);
            for (int32_t y = 0; y < height; ++y) {
                flic_line_rgb(&canvas, FLIC_VARIANT_FLC, y, line.data());
                for (int32_t x = 0; x < width; ++x) {
                    want.insert(want.end(), line.begin() + 3 * x, line.begin() + 3 * x + 3);
                    want.push_back(0xFF);
                }
            }
            const uint8_t* rgba = web_anim_picture();
            ASSERT_NE(rgba, nullptr);
            EXPECT_EQ(FixtureBytes(rgba, rgba + want.size()), want)
                << (image == &first ? "frame 1" : "frame 2");
            if (image == &first) {
                ASSERT_EQ(web_anim_next(), ERR_OK);
            }
        }
    }
}

}  // namespace
