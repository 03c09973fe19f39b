// SPDX-License-Identifier: MIT
// One 256-colour palette for a whole animation, made with libimagequant from
// the colours of every frame, and the frames mapped onto it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/media/color_table.h"
#include "tools/media/picture.h"

struct liq_attr;
struct liq_histogram;
struct liq_histogram_entry;

// What the palette serves, which decides how many colours libimagequant is
// given (its time grows with them).
enum class QuantizeScope {
    // A whole animation: every colour, or for 8-bit levels with very many
    // colours the mean colour of each 6-bit cell.
    ANIMATION,
    // One picture of 8-bit levels (a GIF frame of a deep-colour file): every
    // colour while they fill few cells of 5 bits, else the mean colour of
    // each such cell. The palette's colours are weighted means either way;
    // the cells only tell libimagequant less detail than 256 entries can
    // show, and save most of its time on pictures of many colours.
    ONE_PICTURE,
};

class AnimationQuantizer {
public:
    explicit AnimationQuantizer(PaletteLevels levels = PaletteLevels::SIX_BIT,
                                QuantizeScope scope = QuantizeScope::ANIMATION);
    ~AnimationQuantizer();
    AnimationQuantizer(const AnimationQuantizer&) = delete;
    AnimationQuantizer& operator=(const AnimationQuantizer&) = delete;

    // Every frame is counted before the palette is made.
    bool add_frame(const Picture& frame, std::string* error);
    bool make_palette(std::string* error);

    // 256 entries in the chosen levels; entries past the palette are black.
    const ColorMap& palette() const { return palette_; }
    int palette_size() const { return palette_size_; }

    // Each pixel becomes the entry whose shown colour is nearest; with
    // `dither` most of the error is spread to the neighbours (damped
    // Floyd-Steinberg), so areas keep their mean colour.
    void remap(const Picture& frame, bool dither, uint8_t* indices);

private:
    // What libimagequant is given: each colour counted, or (for 8-bit levels)
    // the mean colour of each cell of `cell_bits` levels a channel.
    std::vector<liq_histogram_entry> histogram_colors() const;
    std::vector<liq_histogram_entry> histogram_cell_means(int cell_bits) const;
    std::vector<liq_histogram_entry> histogram() const;
    // A colour's place in the tables by colour: red, green and blue at key_bits().
    size_t color_key(uint8_t red, uint8_t green, uint8_t blue) const;
    // Brings pixel i's colour's place in the table into the cache.
    void prefetch_pixel(const Picture& frame, size_t i) const;
    // The entry nearest to a colour, searched over the palette (the lowest
    // entry of those equally near).
    uint8_t search(int32_t red, int32_t green, int32_t blue) const;
    // The entry nearest to how the colour is shown.
    uint8_t nearest(int32_t red, int32_t green, int32_t blue);
    // The entry nearest to a colour that dithering aims at, which need not
    // be showable: it is looked up at 7 bits a channel.
    uint8_t nearest_to_target(int32_t red, int32_t green, int32_t blue);

    // Bits a channel of the colours told apart: 6 or 8.
    int key_bits() const { return levels_ == PaletteLevels::SIX_BIT ? 6 : 8; }

    PaletteLevels levels_;
    QuantizeScope scope_;
    liq_attr* attr_;
    liq_histogram* histogram_;
    ColorMap palette_{};
    ColorMap shown_{};  // the palette as the display shows it, 8-bit levels
    int palette_size_ = 0;
    // The entries in rising red as shown, with that red, so that a search
    // can start at a colour's red and stop where red alone is too far.
    std::array<uint8_t, 256> by_red_{};
    std::array<int32_t, 256> red_of_{};
    std::vector<int16_t> target_cache_;  // by 7-bit red, green, blue, made on first use
    ColorTable colors_;                  // pixels of each shown colour and its nearest entry, by color_key
};
