// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pcsvc/block_ops_testing.h"
#include "pcsvc/byte_order.h"

namespace {

// Pins down what the low-level byte and word scans, copies, clears, pointer helpers and far
// allocator return, edge cases included. The scan tests turn short strings into areas and compare
// the result with a table; a random test then holds the scans against plain loops. Counts are
// 16-bit, so an empty area and a length of 65535 are cases of their own. The allocator tests share
// a failure setting that outlives a test, so their fixture resets it afterwards.
const uint8_t* bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}
// The cast keeps the low 16 bits, so a string of 65536 characters would pass as empty; the areas
// built here are far shorter.
uint16_t len(const std::string& s) {
    return static_cast<uint16_t>(s.size());
}

// Two areas written as strings of the same length; '.' in `agree` marks the
// positions where the second area equals the first, anything else a difference.
struct Pair {
    std::string a, b;
};
// The first area runs through the lower-case letters, and the second takes the same letter or its
// upper-case form, so "..x" gives "abc" and "abC". Neighbouring letters differ, which makes a
// comparison at the wrong offset visible.
Pair pair_from_pattern(const std::string& agree) {
    Pair p{std::string(agree.size(), 'k'), std::string(agree.size(), 'k')};
    for (size_t i = 0; i < agree.size(); ++i) {
        p.a[i] = static_cast<char>('a' + i % 26);
        p.b[i] = agree[i] == '.' ? p.a[i] : static_cast<char>('A' + i % 26);
    }
    return p;
}

struct PairCase {
    const char* agree;
    uint16_t same, diff;
};

TEST(CountBytes, SameAndDiffCountTheLeadingSpan) {
    // A difference scan that meets no agreement returns the length less one: ten differing bytes
    // give 9, the same as nine differing bytes and then an equal one. For an empty area that is 0
    // - 1, which wraps to 0xFFFF in 16 bits.
    const PairCase cases[] = {
        {"", 0, 0xFFFF},
        {".", 1, 0},
        {"x", 0, 0},
        {"..........", 10, 0},
        {"xxxxxxxxxx", 0, 9},
        {"xxxxxxxxx.", 0, 9},
        {"xxxx.xxxx", 0, 4},
        {"...x.", 3, 0},
        {"xxxxxxxxxxxxxxxxxxxxxxx.xx", 0, 23},
        {"...................x", 19, 0},
    };
    for (const auto& c : cases) {
        Pair p = pair_from_pattern(c.agree);
        EXPECT_EQ(count_same_bytes(bytes(p.a), bytes(p.b), len(p.a)), c.same) << c.agree;
        EXPECT_EQ(count_diff_bytes(bytes(p.a), bytes(p.b), len(p.a)), c.diff) << c.agree;
    }
}

TEST(CountBytes, RunOfTheFirstByte) {
    // The run is tied to the first byte: in "xyxx" it ends at the y, and the later x bytes do not
    // add to it.
    const struct {
        const char* area;
        uint16_t run;
    } cases[] = {{"", 0}, {"x", 1}, {"xxy", 2}, {"xxxxxxxxxxxx", 12}, {"xxxxxxxxxxy", 10}, {"xyxx", 1}};
    for (const auto& c : cases) {
        std::string s = c.area;
        EXPECT_EQ(count_run_bytes(bytes(s), len(s)), c.run) << c.area;
    }
}

TEST(CountWords, CompareWholeWords) {
    // Words that share one of their two bytes must still count as different.
    const uint16_t a[] = {0x1234, 0x1234, 0x1234, 0x5678, 0x0001, 0x0100, 0x9999, 0x9999, 0x4242};
    const uint16_t b[] = {0x1234, 0x1234, 0x1234, 0x5679, 0x0101, 0x0101, 0x9999, 0x0000, 0x4343};
    EXPECT_EQ(count_same_words(a, b, 9), 3);
    EXPECT_EQ(count_same_words(a, a, 9), 9);
    EXPECT_EQ(count_same_words(a, b, 0), 0);
    // From word 3 on, three words differ before the equal 0x9999. With a count of 3 that word is
    // out of reach, and the result is the length less one, 2.
    EXPECT_EQ(count_diff_words(a + 3, b + 3, 6), 3);
    EXPECT_EQ(count_diff_words(a + 3, b + 3, 3), 2);
    EXPECT_EQ(count_diff_words(a, b, 0), 0xFFFF);

    // 0xCDAB holds the bytes of 0xABCD swapped, so it must end the run after five words.
    const uint16_t run[] = {0xABCD, 0xABCD, 0xABCD, 0xABCD, 0xABCD, 0xCDAB, 0xABCD};
    EXPECT_EQ(count_run_words(run, 7), 5);
    EXPECT_EQ(count_run_words(run, 5), 5);
    EXPECT_EQ(count_run_words(run, 0), 0);
}

TEST(CountUntilSameRun, SpanBeforeAStretchOfAgreement) {
    // The result is the start of the first agreeing stretch of at least m bytes, or the full
    // length if there is none. A shorter stretch counts too when it reaches the end of the area:
    // "xx.." with m=3 gives 2, while "xx..x" gives 5.
    const struct {
        const char* agree;
        uint16_t m, result;
    } cases[] = {
        {"xxxxxxx...", 3, 7},
        {"xxxxxxx..x", 3, 10},
        {"x..x......", 3, 4},
        {"..........", 3, 0},
        {"xxxxxxxxxx", 3, 10},
        {"", 3, 0},
        {"x..x..x..x", 4, 10},
        {"x..x..x....", 4, 7},
        {"xxx.", 1, 3},
        {"xx..", 3, 2},
        {"xx..x", 3, 5},
        {"xx.x.", 3, 4},
        {"xxxxxxxxxxxxxxxxxxx..x...x....xx", 4, 26},
    };
    for (const auto& c : cases) {
        Pair p = pair_from_pattern(c.agree);
        EXPECT_EQ(count_until_same_run(bytes(p.a), bytes(p.b), len(p.a), c.m), c.result)
            << c.agree << " m=" << c.m;
    }
}

TEST(CountUntilRun, BytesBeforeTheFirstLongRun) {
    // A run of exactly m bytes is taken only if another byte follows it. "xxxxy" with m=4 gives 0,
    // but "xxxx" gives its length, 4, and it takes a fifth x to get 0 again. Shorter runs are
    // passed over: in the "aabbb" case 2 + 3 bytes precede the run of c.
    const struct {
        const char* area;
        uint16_t m, result;
    } cases[] = {
        {"xxxxy", 4, 0},   {"xyyyyz", 4, 1},   {"xyyyzzzz", 4, 8}, {"xyz", 4, 3},
        {"xyzwwww", 4, 7}, {"xyzwwwww", 4, 3}, {"", 4, 0},         {"aabbbcccccccccccccd", 4, 5},
        {"xxxx", 4, 4},    {"xxxxx", 4, 0},    {"abab", 2, 4},     {"abb", 2, 3},
        {"abbb", 2, 1},
    };
    for (const auto& c : cases) {
        std::string s = c.area;
        EXPECT_EQ(count_until_run(bytes(s), len(s), c.m), c.result) << c.area << " m=" << c.m;
    }
}

// Plain element loops as the oracle for the word-at-a-time scans, over
// random areas of every length and start offset around the 8-byte steps.
TEST(CountScans, MatchElementByElementLoops) {
    std::mt19937 rng(7);
    // 96 bytes cover the largest start and length together, 7 + 79 = 86, so the scans stay inside
    // the vectors.
    std::vector<uint8_t> a(96), b(96);
    for (int trial = 0; trial < 400; ++trial) {
        for (size_t i = 0; i < a.size(); ++i) {
            // Three possible values make long runs and chance agreements frequent.
            a[i] = static_cast<uint8_t>(rng() % 3);
            // Mostly equal, so long agreeing and differing spans both occur.
            b[i] = (rng() % 4 == 0) ? static_cast<uint8_t>(rng() % 3) : a[i];
        }
        const size_t start = rng() % 8;
        const uint16_t n = static_cast<uint16_t>(rng() % 80);
        const uint8_t* pa = a.data() + start;
        const uint8_t* pb = b.data() + start;

        uint16_t same = 0, diff = 0, run = 0;
        while (same < n && pa[same] == pb[same]) ++same;
        while (diff < n && pa[diff] != pb[diff]) ++diff;
        // The plain loop stops at n when nothing agrees, where the scan answers n - 1. With n = 0
        // the cast gives 0xFFFF, as in the table of fixed cases.
        if (diff == n) diff = static_cast<uint16_t>(n - 1);
        while (run < n && pa[run] == pa[0]) ++run;
        ASSERT_EQ(count_same_bytes(pa, pb, n), same);
        ASSERT_EQ(count_diff_bytes(pa, pb, n), diff);
        ASSERT_EQ(count_run_bytes(pa, n), run);

        const uint16_t words = n / 2;
        // Words are put together from bytes because an odd start leaves them unaligned for a
        // direct 16-bit read.
        auto word_at = [](const uint8_t* p, size_t i) { return le_u16(p + 2 * i); };
        uint16_t wsame = 0, wdiff = 0, wrun = 0;
        while (wsame < words && word_at(pa, wsame) == word_at(pb, wsame)) ++wsame;
        while (wdiff < words && word_at(pa, wdiff) != word_at(pb, wdiff)) ++wdiff;
        if (wdiff == words) wdiff = static_cast<uint16_t>(words - 1);
        while (wrun < words && word_at(pa, wrun) == word_at(pa, 0)) ++wrun;
        ASSERT_EQ(count_same_words(pa, pb, words), wsame);
        ASSERT_EQ(count_diff_words(pa, pb, words), wdiff);
        ASSERT_EQ(count_run_words(pa, words), wrun);
    }
}

TEST(CountScans, FullLengthAreasReachTheLastElement) {
    // 65535 is the largest count the 16-bit parameter can carry, so a scan that rounds it up in 16
    // bits would wrap to a small number.
    std::vector<uint8_t> a(65535, 0x5A), b(65535, 0x5A);
    EXPECT_EQ(count_same_bytes(a.data(), b.data(), 65535), 65535);
    EXPECT_EQ(count_run_bytes(a.data(), 65535), 65535);
    EXPECT_EQ(count_same_words(a.data(), b.data(), 32767), 32767);
    b[65534] = 0;
    EXPECT_EQ(count_same_bytes(a.data(), b.data(), 65535), 65534);
    // Shifting the first area by one byte takes one off the count, so that its last byte is still
    // the last one in reach.
    EXPECT_EQ(count_diff_bytes(a.data() + 1, b.data(), 65534), 0);
    EXPECT_EQ(count_until_run(a.data(), 65535, 4), 0);
}

// Copies and clears touch exactly their elements: guard bytes around the
// destination show a count taken in the wrong unit or one too many.
TEST(CopyAndClear, TouchExactlyTheirElements) {
    // n is in the unit of the operation and bytes_written in bytes: copy_words with 5 writes 10.
    // copy_bytes_wordwise takes bytes but moves whole words, so the odd last byte stays behind: 5
    // writes 4, and 1 writes nothing.
    const struct {
        const char* name;
        void (*op)(const void*, void*, uint16_t);
        uint16_t n;
        size_t bytes_written;
    } copies[] = {
        {"copy_bytes", copy_bytes, 0, 0},
        {"copy_bytes", copy_bytes, 5, 5},
        {"copy_words", copy_words, 0, 0},
        {"copy_words", copy_words, 5, 10},
        {"copy_bytes_wordwise", copy_bytes_wordwise, 5, 4},
        {"copy_bytes_wordwise", copy_bytes_wordwise, 1, 0},
        {"copy_bytes_wordwise", copy_bytes_wordwise, 12, 12},
    };
    std::array<uint8_t, 16> source{};
    // The source values run from 0x10 to 0x1F and never equal the 0xEE filler, so a byte that was
    // not copied cannot pass for a copied one.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(0x10 + i);
    for (const auto& c : copies) {
        std::array<uint8_t, 20> dest;
        dest.fill(0xEE);
        // Starting at offset 2 leaves filler on both sides, which shows writes before the
        // destination as well as after it.
        c.op(source.data(), dest.data() + 2, c.n);
        for (size_t i = 0; i < dest.size(); ++i) {
            bool inside = i >= 2 && i < 2 + c.bytes_written;
            EXPECT_EQ(dest[i], inside ? source[i - 2] : 0xEE) << c.name << " n=" << c.n << " at " << i;
        }
    }

    const struct {
        const char* name;
        void (*op)(void*, uint16_t);
        uint16_t n;
        size_t bytes_written;
    } clears[] = {{"clear_bytes", clear_bytes, 0, 0},
                  {"clear_bytes", clear_bytes, 7, 7},
                  {"clear_words", clear_words, 0, 0},
                  {"clear_words", clear_words, 7, 14}};
    for (const auto& c : clears) {
        std::array<uint8_t, 20> dest;
        dest.fill(0xEE);
        c.op(dest.data() + 2, c.n);
        for (size_t i = 0; i < dest.size(); ++i) {
            bool inside = i >= 2 && i < 2 + c.bytes_written;
            EXPECT_EQ(dest[i], inside ? 0 : 0xEE) << c.name << " n=" << c.n << " at " << i;
        }
    }
}

TEST(CopyAndClear, WholeScreenInWords) {
    std::vector<uint8_t> source(64000), dest(64002, 0xEE);
    // i * 7 alone repeats every 256 bytes; adding i / 256 shifts each block, so byte 0 is 0 and
    // byte 256 is 1. A copy displaced by a whole block would therefore show.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + i / 256);
    copy_words(source.data(), dest.data(), 32000);
    EXPECT_EQ(std::memcmp(source.data(), dest.data(), 64000), 0);
    EXPECT_EQ(dest[64000], 0xEE);
    clear_words(dest.data(), 32000);
    // A run over the full length proves the bytes equal, and the check of the first byte then
    // proves them zero.
    EXPECT_EQ(count_run_bytes(dest.data(), 64000), 64000);
    EXPECT_EQ(dest[0], 0);
    EXPECT_EQ(dest[64000], 0xEE);
}

TEST(Pointers, SplitAndJoinNumbers) {
    // The offset is the low half and the segment the high half; halves of all zeros and all ones
    // show bits leaking from one into the other.
    const uint32_t values[] = {0, 0x0000FFFF, 0xFFFF0000, 0xA0001234, 0x12345678, 0xFFFFFFFF};
    for (uint32_t v : values) {
        EXPECT_EQ(ptr_offset(v), v & 0xFFFF);
        EXPECT_EQ(ptr_segment(v), v >> 16);
        EXPECT_EQ(ptr_make(ptr_offset(v), ptr_segment(v)), v);
    }
    EXPECT_EQ(ptr_make(0x1234, 0xA000), 0xA0001234u);
}

TEST(Pointers, NormaliseAndMeasure) {
    // The alignment makes the base address even, so adding 5 is sure to give an odd pointer that
    // must move up by one.
    alignas(8) std::array<uint8_t, 16> area{};
    uint8_t* even = area.data();
    EXPECT_EQ(ptr_normalise(even + 5), even + 5);
    EXPECT_EQ(ptr_normalise_even(even + 4), even + 4);
    EXPECT_EQ(ptr_normalise_even(even + 5), even + 6);
    // This result is one past the end of the array, which may be formed and compared but not read.
    EXPECT_EQ(ptr_normalise_even(even + 15), even + 16);
    EXPECT_EQ(ptr_to_linear(even + 13) - ptr_to_linear(even + 3), 10u);
}

class FarMemory : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves the test early, so an armed failure cannot reach the next
    // test.
    void TearDown() override { far_alloc_fail_after(-1); }
};

TEST_F(FarMemory, BlocksAreEvenWritableAndCounted) {
    const int32_t live_before = far_alloc_live_blocks();
    // Odd sizes check that blocks still start at even addresses, and 65535 is the largest request.
    // A size of 0 must also give a block that is counted and has to be freed.
    const uint16_t sizes[] = {1, 3, 26, 768, 64016, 65535, 0};
    std::vector<void*> blocks;
    for (uint16_t size : sizes) {
        auto* block = static_cast<uint8_t*>(far_alloc(size));
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) & 1, 0u) << size;
        // For size 0 the index size - 1 would be -1, a write in front of the block.
        if (size != 0) {
            block[0] = 1;
            block[size - 1] = 2;
        }
        blocks.push_back(block);
    }
    EXPECT_EQ(far_alloc_live_blocks(), live_before + static_cast<int32_t>(std::size(sizes)));
    for (void* block : blocks) far_free(block);
    far_free(nullptr);
    EXPECT_EQ(far_alloc_live_blocks(), live_before);
}

TEST_F(FarMemory, FailSeamAllowsExactlyTheGivenSuccesses) {
    const int32_t live_before = far_alloc_live_blocks();
    // Two allocations succeed and those after them keep failing, which is why a fourth is tried.
    // Failed ones do not add to the live count.
    far_alloc_fail_after(2);
    void* first = far_alloc(16);
    void* second = far_alloc(16);
    void* third = far_alloc(16);
    void* fourth = far_alloc(16);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_EQ(fourth, nullptr);
    EXPECT_EQ(far_alloc_live_blocks(), live_before + 2);
    far_free(first);
    far_free(second);

    // 0 makes the very next allocation fail, and -1 switches the failures off again.
    far_alloc_fail_after(0);
    EXPECT_EQ(far_alloc(1), nullptr);
    far_alloc_fail_after(-1);
    void* again = far_alloc(1);
    EXPECT_NE(again, nullptr);
    far_free(again);
    EXPECT_EQ(far_alloc_live_blocks(), live_before);
}

}  // namespace
