// SPDX-License-Identifier: MIT
// Numbers as flitool's commands read them from their arguments: the whole
// argument or nothing, within the range the option allows.
#include "tools/commands/command_numbers.h"

#include <gtest/gtest.h>

// Feeds tables of argument text to the number readers and compares each returned verdict with the
// row's `read` flag. The output variables start at a value that no accepted row expects, so a
// reader that returns true without storing its result is caught. The numbers in refused rows are
// only filler. The checks are EXPECTs, so one bad row does not hide the rows after it.
TEST(CommandNumbers, WholeNumbersAreTheWholeArgumentWithinTheirRange) {
    struct Case {
        const char* text;
        bool read;
        long value;
    } cases[] = {
        {"0", true, 0},   {"7", true, 7},   {"-3", true, -3},  {"10", true, 10},
        {"11", false, 0}, {"-4", false, 0}, {"", false, 0},    {"5x", false, 0},
        {"x5", false, 0}, {"5 ", false, 0}, {"2.5", false, 0}, {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        long value = 123;
        // Both limits belong to the range: "-3" and "10" are read, "-4" and "11" are refused.
        EXPECT_EQ(command_whole(c.text, -3, 10, &value), c.read) << '"' << c.text << '"';
        // A refused "11" must leave 123 in place, not the 0 in its row.
        EXPECT_EQ(value, c.read ? c.value : 123) << '"' << c.text << "\" leaves the value alone when refused";
    }
}

TEST(CommandNumbers, DecimalsRefuseWhatIsNoNumberInRange) {
    struct Case {
        const char* text;
        bool read;
        double value;
    } cases[] = {
        {"0.5", true, 0.5}, {"2", true, 2}, {"1e1", true, 10}, {"10.0001", false, 0}, {"nan", false, 0},
        {"inf", false, 0},  {"", false, 0}, {"1,5", false, 0}, {"-0.1", false, 0},
    };
    for (const Case& c : cases) {
        double value = -1;
        // "1e1" lands exactly on the upper limit and passes. NaN compares false with both limits,
        // so a check that only looks for values outside them would let it through.
        EXPECT_EQ(command_decimal(c.text, 0, 10, &value), c.read) << '"' << c.text << '"';
        if (c.read) {
            EXPECT_DOUBLE_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
    // Here the lower limit itself is excluded, unlike the range above, where 0 would be read.
    double value = -1;
    EXPECT_FALSE(command_above_zero("0", 5, &value)) << "zero is not above zero";
    EXPECT_TRUE(command_above_zero("0.001", 5, &value));
    EXPECT_FALSE(command_above_zero("5.5", 5, &value));
}

TEST(CommandNumbers, SizesAreTwoSidesAcrossAnX) {
    struct Case {
        const char* text;
        bool read;
        int32_t width, height;
    } cases[] = {
        {"640x480", true, 640, 480}, {"640X480", true, 640, 480}, {"1x4096", true, 1, 4096},
        {"0x480", false, 0, 0},      {"640x4097", false, 0, 0},   {"640", false, 0, 0},
        {"x480", false, 0, 0},       {"640x", false, 0, 0},       {"640x480x2", false, 0, 0},
        {"-640x480", false, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t width = -1, height = -1;
        // The one limit of 4096 holds for each side separately, and a side of 0 is refused.
        EXPECT_EQ(command_size(c.text, 4096, &width, &height), c.read) << '"' << c.text << '"';
        if (c.read) {
            EXPECT_EQ(width, c.width) << '"' << c.text << '"';
            EXPECT_EQ(height, c.height) << '"' << c.text << '"';
        }
    }
}
