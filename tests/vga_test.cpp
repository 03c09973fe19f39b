// SPDX-License-Identifier: MIT
// The emulated VGA: the DAC behind its ports, palette uploads, the colour
// expansion to the screen, and the vertical retrace timing.
#include "platform/vga/vga.h"

#include <gtest/gtest.h>

#include <vector>

#include "pcsvc/dac_level.h"
#include "pcsvc/pc_video.h"
#include "platform/clock/clock_testing.h"

namespace {

// Drives the emulated VGA through its ports and palette upload, then checks the stored DAC levels,
// the colours made from them and the retrace times. The DAC is shared state, so this fixture
// resets it before each of its tests, and the tests count on untouched entries being black. The
// retrace tests without the fixture only do arithmetic on cycle counts. The last test joins the
// two sides by reading the status port under a virtual clock, which TearDown replaces with the
// real one.
class VgaTest : public ::testing::Test {
protected:
    void SetUp() override { vga_reset(); }
    void TearDown() override { clock_use_real(); }
};

// The DAC is a flat array of three bytes an entry, so entry 254 is bytes 762 to 764. The entry
// must be 0 to 255. The result is a copy that later port writes don't change.
std::vector<uint8_t> dac_entry(int entry) {
    const uint8_t* dac = vga_dac();
    return {dac[3 * entry], dac[3 * entry + 1], dac[3 * entry + 2]};
}

TEST_F(VgaTest, DacTakesIndexThenRedGreenBlueAndMovesOnByItself) {
    port_write(VGA_DAC_WRITE_INDEX, 254);
    const uint8_t levels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (uint8_t level : levels) port_write(VGA_DAC_DATA, level);
    EXPECT_EQ(dac_entry(254), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(dac_entry(255), (std::vector<uint8_t>{4, 5, 6}));
    EXPECT_EQ(dac_entry(0), (std::vector<uint8_t>{7, 8, 9}));  // the index wraps
    EXPECT_EQ(dac_entry(1), (std::vector<uint8_t>{0, 0, 0}));

    // A new index write starts a new colour, even in the middle of one.
    port_write(VGA_DAC_WRITE_INDEX, 10);
    port_write(VGA_DAC_DATA, 40);
    port_write(VGA_DAC_WRITE_INDEX, 20);
    port_write(VGA_DAC_DATA, 50);
    port_write(VGA_DAC_DATA, 51);
    port_write(VGA_DAC_DATA, 52);
    // The single level written is stored at once, without waiting for the other two of its colour.
    EXPECT_EQ(dac_entry(10), (std::vector<uint8_t>{40, 0, 0}));
    EXPECT_EQ(dac_entry(20), (std::vector<uint8_t>{50, 51, 52}));
}

TEST_F(VgaTest, DacKeepsSixBitsAndReadsBackThroughItsReadIndex) {
    port_write(VGA_DAC_WRITE_INDEX, 7);
    // Only the low six bits stay: 0xFF becomes 63, 0x40 becomes 0 and 0x7E becomes 62.
    for (uint8_t level : {uint8_t{0xFF}, uint8_t{0x40}, uint8_t{0x7E}}) port_write(VGA_DAC_DATA, level);
    EXPECT_EQ(dac_entry(7), (std::vector<uint8_t>{63, 0, 62}));

    port_write(VGA_DAC_WRITE_INDEX, 8);
    for (uint8_t level : {uint8_t{11}, uint8_t{12}, uint8_t{13}}) port_write(VGA_DAC_DATA, level);
    port_write(VGA_DAC_READ_INDEX, 7);
    std::vector<uint8_t> read;
    // Six reads after one index write run on from entry 7 into entry 8, so reading moves the index
    // by itself as writing does.
    for (int i = 0; i < 6; ++i) read.push_back(port_read(VGA_DAC_DATA));
    EXPECT_EQ(read, (std::vector<uint8_t>{63, 0, 62, 11, 12, 13}));
}

TEST_F(VgaTest, DacChangesCountOnlyRealChanges) {
    const uint32_t before = vga_dac_changes();
    port_write(VGA_DAC_WRITE_INDEX, 3);
    for (int i = 0; i < 3; ++i) port_write(VGA_DAC_DATA, 0);  // already black
    EXPECT_EQ(vga_dac_changes(), before);
    // The three writes above used up entry 3, so this level goes to the red of entry 4, which was
    // 0.
    port_write(VGA_DAC_DATA, 9);
    // Only a difference is asked for, not a step of exactly one.
    EXPECT_NE(vga_dac_changes(), before);
}

TEST_F(VgaTest, PaletteRangeWrapsAndNeverLoadsMoreThanTheDacHolds) {
    struct Case {
        uint16_t first_index;
        uint16_t count;
        std::vector<int> entries_set;  // in the order of the triples
    };
    const Case cases[] = {
        {250, 10, {250, 251, 252, 253, 254, 255, 0, 1, 2, 3}},
        {0x1FE, 3, {254, 255, 0}},  // only the low byte of the index counts
        {5, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first " << c.first_index << ", count " << c.count);
        vga_reset();
        std::vector<uint8_t> triples;
        for (size_t i = 0; i < c.entries_set.size(); ++i) {
            for (int channel = 0; channel < 3; ++channel)
                triples.push_back(static_cast<uint8_t>(i * 3 + channel + 1));
        }
        palette_set_range(c.first_index, c.count, triples.data());
        std::vector<bool> set(256, false);
        for (size_t i = 0; i < c.entries_set.size(); ++i) {
            set[c.entries_set[i]] = true;
            EXPECT_EQ(dac_entry(c.entries_set[i]),
                      (std::vector<uint8_t>{triples[3 * i], triples[3 * i + 1], triples[3 * i + 2]}));
        }
        // Entries outside the range must still be black from the reset, which catches a load that
        // runs too far.
        for (int entry = 0; entry < 256; ++entry) {
            if (!set[entry]) {
                EXPECT_EQ(dac_entry(entry), (std::vector<uint8_t>{0, 0, 0})) << "entry " << entry;
            }
        }
    }

    // More than 256 colours: the first 256 triples fill the DAC once and the
    // rest are neither read nor allowed to overwrite them.
    vga_reset();
    std::vector<uint8_t> many(300 * 3);
    for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint8_t>(i / 3 % 64);
    // If the 44 extra colours wrapped round, entries 0 to 43 would become 63, a level none of them
    // expects.
    for (size_t i = 256 * 3; i < many.size(); ++i) many[i] = 63;
    palette_set_range(0, 300, many.data());
    for (int entry = 0; entry < 256; ++entry) {
        const auto level = static_cast<uint8_t>(entry % 64);
        ASSERT_EQ(dac_entry(entry), (std::vector<uint8_t>{level, level, level})) << "entry " << entry;
    }
    // A caller whose triples end at the 256th: nothing past them is read
    // (the address sanitizer build sees any read beyond the block).
    std::vector<uint8_t> exactly_256(256 * 3, 9);
    palette_set_range(17, 0xFFFF, exactly_256.data());
    // Starting at 17, 239 colours reach entry 255 and the last 17 fill 0 to 16, so this is the
    // entry set last.
    EXPECT_EQ(dac_entry(16), (std::vector<uint8_t>{9, 9, 9}));
}

TEST(VgaColourTest, SixBitLevelsFillTheEightBitRange) {
    // The expected values are the level shifted left by two with its top two bits filled in below:
    // 16 gives 64 + 1 = 65 and 63 gives 252 + 3 = 255. A shift alone would stop at 252.
    const std::pair<uint8_t, uint8_t> cases[] = {{0, 0},    {1, 4},    {15, 60}, {16, 65},
                                                 {32, 130}, {62, 251}, {63, 255}};
    for (const auto& [level, screen] : cases) EXPECT_EQ(dac_level_8bit(level), screen) << int{level};
}

TEST_F(VgaTest, ColoursAreTheDacEntriesAtEightBits) {
    port_write(VGA_DAC_WRITE_INDEX, 1);
    for (uint8_t level : {uint8_t{63}, uint8_t{32}, uint8_t{1}}) port_write(VGA_DAC_DATA, level);
    port_write(VGA_DAC_WRITE_INDEX, 200);
    for (uint8_t level : {uint8_t{0}, uint8_t{16}, uint8_t{63}}) port_write(VGA_DAC_DATA, level);
    port_write(VGA_DAC_WRITE_INDEX, 255);
    for (uint8_t level : {uint8_t{63}, uint8_t{63}, uint8_t{63}}) port_write(VGA_DAC_DATA, level);
    // The filler is no possible result, so an entry left unwritten shows, even one that should be
    // black.
    std::vector<uint32_t> colours(VGA_DAC_ENTRIES, 0xDEADBEEF);
    vga_colours_xrgb(vga_dac(), colours.data());
    EXPECT_EQ(colours[0], 0x000000u);
    // Red is the high byte of the three and blue the low one: levels 63, 32 and 1 become FF, 82
    // and 04.
    EXPECT_EQ(colours[1], 0xFF8204u);
    EXPECT_EQ(colours[2], 0x000000u);
    EXPECT_EQ(colours[200], 0x0041FFu);
    EXPECT_EQ(colours[255], 0xFFFFFFu);
}

TEST(VgaRetraceTest, RetracesStartSeventyTimesASecondAndLastTwoLines) {
    // 70,086 refreshes take exactly 1,000 s of the 1,193,182 Hz clock.
    EXPECT_EQ(vga_retrace_start(70086), TIMER_HZ * 1000);
    EXPECT_EQ(vga_retrace_start(1), 17024);  // 17,024.6 cycles, 14.27 ms
    // One more than twice 17024: each start is worked out from zero and rounded down, so the lost
    // fractions don't add up.
    EXPECT_EQ(vga_retrace_start(2), 34049);

    struct Case {
        int64_t cycles;
        int64_t number;
        bool in_retrace;
        int64_t next;
    };
    // The pulse covers the first 76 cycles of a period, offsets 0 to 75, and time 0 lies in
    // retrace 0. The next retrace is strictly later, so at 17024 itself it is already 34049.
    const Case cases[] = {
        {0, 0, true, 17024},
        {75, 0, true, 17024},
        {76, 0, false, 17024},
        {17023, 0, false, 17024},
        {17024, 1, true, 34049},
        {17024 + 75, 1, true, 34049},
        {17024 + 76, 1, false, 34049},
        {TIMER_HZ * 1000 - 1, 70085, false, TIMER_HZ * 1000},
        {TIMER_HZ * 1000, 70086, true, vga_retrace_start(70087)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vga_retrace_number(c.cycles), c.number) << c.cycles;
        EXPECT_EQ(vga_in_retrace(c.cycles), c.in_retrace) << c.cycles;
        EXPECT_EQ(vga_next_retrace(c.cycles), c.next) << c.cycles;
    }
}

TEST(VgaRetraceTest, NumbersAgreeWithStartsEverywhere) {
    // Every cycle of the first seconds belongs to the retrace period that
    // began last, whichever way the divisions round.
    int64_t number = 0;
    for (int64_t cycles = 0; cycles < 3 * TIMER_HZ; ++cycles) {
        // Counted up before the check, because the cycle on which a retrace starts already belongs
        // to it.
        if (vga_retrace_start(number + 1) == cycles) ++number;
        ASSERT_EQ(vga_retrace_number(cycles), number) << cycles;
    }
    EXPECT_EQ(number, 210);  // 3 s at 70.086 Hz
}

TEST_F(VgaTest, InputStatusShowsRetraceAtTheClocksTime) {
    clock_use_virtual(0);
    // The mask leaves the port's other bits out of the check.
    EXPECT_EQ(port_read(VGA_INPUT_STATUS) & VGA_STATUS_RETRACE, VGA_STATUS_RETRACE);
    clock_virtual_advance(1);  // 256 cycles: past the 76-cycle pulse
    EXPECT_EQ(port_read(VGA_INPUT_STATUS) & VGA_STATUS_RETRACE, 0);
    // Takes a time in cycles, unlike the advance above. Ten cycles after the start is well inside
    // the pulse.
    clock_wait_until(vga_retrace_start(5) + 10);
    EXPECT_EQ(port_read(VGA_INPUT_STATUS) & VGA_STATUS_RETRACE, VGA_STATUS_RETRACE);
}

}  // namespace
