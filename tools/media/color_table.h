// SPDX-License-Identifier: MIT
// The colours of pictures, counted: a table that holds only the colours met
// (a picture has far fewer than the 16.7 million keys of 8-bit levels), each
// with its count and the palette entry found nearest to it, and a bit for
// each possible key so that the colours can be walked in key order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class ColorTable {
public:
    // Keys below 2 ^ key_bits.
    explicit ColorTable(int key_bits);

    // The key counted `times` more (counts stop at UINT32_MAX).
    void count(uint32_t key, uint32_t times = 1);
    size_t distinct() const { return distinct_; }
    // Asks for the key's place to be brought into the cache: the keys of a
    // picture are met in no order, and each look-up would wait for memory.
    void prefetch(uint32_t key) const;

    // Calls visit(key, count) for each key counted, in rising key order.
    template <typename Visit>
    void for_each_counted(Visit visit) const;

    // The nearest palette entry stored for a key, -1 when none is: a key
    // that was never counted may be given one too.
    int16_t& nearest(uint32_t key);
    void forget_nearest();

private:
    struct Slot {
        uint32_t key_plus_one;  // 0: empty
        uint32_t count;
        int16_t nearest;
    };
    Slot& slot(uint32_t key);  // added when missing
    uint32_t count_of(uint32_t key) const;
    void grow();

    std::vector<Slot> slots_;  // open addressing, a power of two long, at most half full
    uint32_t used_ = 0;
    std::vector<uint64_t> counted_;  // a bit per key
    size_t distinct_ = 0;
};

template <typename Visit>
void ColorTable::for_each_counted(Visit visit) const {
    for (size_t word = 0; word < counted_.size(); ++word) {
        for (uint64_t bits = counted_[word]; bits != 0; bits &= bits - 1) {
            const auto key = static_cast<uint32_t>(word * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
            visit(key, count_of(key));
        }
    }
}
