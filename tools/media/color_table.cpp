// SPDX-License-Identifier: MIT
#include "tools/media/color_table.h"

namespace {

constexpr size_t FIRST_SLOTS = 4096;

// Fibonacci hashing: the top bits of the product, which depend on every
// bit of the key (the low bits would depend on the low bits only).
size_t slot_of(uint32_t key, size_t mask) {
    const uint64_t product = key * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(product >> 32) & mask;
}

}  // namespace

// One bit for each key, rounded up to whole 64-bit words: 15 key bits take 512 words.
ColorTable::ColorTable(int key_bits)
    : slots_(FIRST_SLOTS, Slot{0, 0, -1}), counted_(((size_t{1} << key_bits) + 63) / 64, 0) {}

// Linear probing from the key's hashed place. The table is never more than half full, so the walk
// meets either the key or an empty slot. The reference holds only until another key is added,
// since growing moves every slot.
ColorTable::Slot& ColorTable::slot(uint32_t key) {
    const size_t mask = slots_.size() - 1;
    for (size_t at = slot_of(key, mask);; at = (at + 1) & mask) {
        Slot& s = slots_[at];
        if (s.key_plus_one == key + 1) return s;
        if (s.key_plus_one == 0) {
            // Of 4096 slots, the 2049th key makes the table grow. The search then starts again,
            // because the new mask changes the places.
            if (2 * (used_ + 1) > slots_.size()) {
                grow();
                return slot(key);
            }
            ++used_;
            s.key_plus_one = key + 1;
            return s;
        }
    }
}

// Unlike slot(), adds nothing for a key that is missing.
uint32_t ColorTable::count_of(uint32_t key) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = slot_of(key, mask);; at = (at + 1) & mask) {
        if (slots_[at].key_plus_one == key + 1) return slots_[at].count;
        if (slots_[at].key_plus_one == 0) return 0;
    }
}

void ColorTable::grow() {
    std::vector<Slot> old(slots_.size() * 2, Slot{0, 0, -1});
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.key_plus_one == 0) continue;
        // The old keys are all different, so the first empty slot will do without comparing keys;
        // count and nearest move along with the key.
        size_t at = slot_of(s.key_plus_one - 1, mask);
        while (slots_[at].key_plus_one != 0) at = (at + 1) & mask;
        slots_[at] = s;
    }
}

void ColorTable::count(uint32_t key, uint32_t times) {
    Slot& s = slot(key);
    // A slot may already exist with count 0 because nearest() added it, so the count, not the
    // slot, tells whether the key is new here.
    if (s.count == 0) {
        ++distinct_;
        counted_[key / 64] |= uint64_t{1} << (key % 64);
    }
    // Compared before adding, since the sum itself could wrap round.
    s.count = times > UINT32_MAX - s.count ? UINT32_MAX : s.count + times;
}

void ColorTable::prefetch(uint32_t key) const {
    __builtin_prefetch(&slots_[slot_of(key, slots_.size() - 1)]);
}

int16_t& ColorTable::nearest(uint32_t key) {
    return slot(key).nearest;
}

void ColorTable::forget_nearest() {
    for (Slot& s : slots_) s.nearest = -1;
}
