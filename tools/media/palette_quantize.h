// One 256-colour palette for a whole animation, made with libimagequant from
// the colours of every frame, and the frames mapped onto it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/media/picture.h"

struct liq_attr;
struct liq_histogram;
struct liq_histogram_entry;

class AnimationQuantizer {
public:
    explicit AnimationQuantizer(PaletteLevels levels = PaletteLevels::SIX_BIT);
    ~AnimationQuantizer();
    AnimationQuantizer(const AnimationQuantizer&) = delete;
    AnimationQuantizer& operator=(const AnimationQuantizer&) = delete;

    // Every frame is counted before the palette is made.
    bool add_frame(const Picture& frame, std::string* error);
    bool make_palette(std::string* error);

    // 256 entries in the chosen levels; entries past the palette are black.
    const std::array<uint8_t, 768>& palette() const { return palette_; }
    int palette_size() const { return palette_size_; }

    // Each pixel becomes the entry whose shown colour is nearest; with
    // `dither` most of the error is spread to the neighbours (damped
    // Floyd-Steinberg), so areas keep their mean colour.
    void remap(const Picture& frame, bool dither, uint8_t* indices);

private:
    // What libimagequant is given: each colour counted, or (for 8-bit levels
    // with very many colours) the mean colour of each 6-bit cell.
    std::vector<liq_histogram_entry> histogram_colors() const;
    std::vector<liq_histogram_entry> histogram_cell_means() const;
    // A colour's place in the tables by colour: red, green and blue at key_bits().
    size_t color_key(uint8_t red, uint8_t green, uint8_t blue) const;
    // The entry nearest to a colour, searched over the palette.
    uint8_t search(int32_t red, int32_t green, int32_t blue) const;
    // The entry nearest to how the colour is shown.
    uint8_t nearest(int32_t red, int32_t green, int32_t blue);
    // The entry nearest to a colour that dithering aims at, which need not
    // be showable: it is looked up at 7 bits a channel.
    uint8_t nearest_to_target(int32_t red, int32_t green, int32_t blue);

    // Bits a channel of the colours told apart: 6 or 8.
    int key_bits() const { return levels_ == PaletteLevels::SIX_BIT ? 6 : 8; }

    PaletteLevels levels_;
    liq_attr* attr_;
    liq_histogram* histogram_;
    std::array<uint8_t, 768> palette_{};
    std::array<uint8_t, 768> shown_{};  // the palette as the display shows it, 8-bit levels
    int palette_size_ = 0;
    std::vector<int16_t> nearest_cache_;  // by red, green, blue at key_bits(); -1 not yet known
    std::vector<int16_t> target_cache_;   // by 7-bit red, green, blue, made on first use
    std::vector<uint32_t> color_counts_;  // pixels of each shown colour, by color_key; made on first use
    size_t distinct_colors_ = 0;          // colours counted at least once
};
