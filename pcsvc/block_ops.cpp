// SPDX-License-Identifier: MIT
// Block copies, clears and scans over flat memory. The scans read eight bytes
// at a time and locate the deciding element from the bit pattern, so a scan
// costs about one load per eight bytes up to the element that ends it.
#include "pcsvc/block_ops.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace {

constexpr uint64_t LOW_BITS_8 = 0x7F7F7F7F7F7F7F7FULL;
constexpr uint64_t LOW_BITS_16 = 0x7FFF7FFF7FFF7FFFULL;
constexpr uint64_t ONES_8 = 0x0101010101010101ULL;
constexpr uint64_t ONES_16 = 0x0001000100010001ULL;

uint64_t load8(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Index, in memory order, of the first lane of `lane_bits` bits that holds a
// set bit of `mask` (mask is nonzero).
size_t first_marked_lane(uint64_t mask, int lane_bits) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<size_t>(std::countr_zero(mask) / lane_bits);
    } else {
        return static_cast<size_t>(std::countl_zero(mask) / lane_bits);
    }
}

// The top bit of every byte (or 16-bit lane) of v that is zero, and nothing
// else: exact, with no carries between lanes.
uint64_t zero_bytes(uint64_t v) {
    return ~(((v & LOW_BITS_8) + LOW_BITS_8) | v | LOW_BITS_8);
}
uint64_t zero_lanes16(uint64_t v) {
    return ~(((v & LOW_BITS_16) + LOW_BITS_16) | v | LOW_BITS_16);
}

// First i < n with a[i] != b[i], or n.
size_t first_mismatch(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x = load8(a + i) ^ load8(b + i);
        if (x != 0) return i + first_marked_lane(x, 8);
    }
    for (; i < n; ++i)
        if (a[i] != b[i]) return i;
    return n;
}

// First i < n with a[i] == b[i], or n.
size_t first_match(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t z = zero_bytes(load8(a + i) ^ load8(b + i));
        if (z != 0) return i + first_marked_lane(z, 8);
    }
    for (; i < n; ++i)
        if (a[i] == b[i]) return i;
    return n;
}

// First i < n with p[i] != value, or n.
size_t first_other_byte(const uint8_t* p, size_t n, uint8_t value) {
    const uint64_t pattern = ONES_8 * value;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x = load8(p + i) ^ pattern;
        if (x != 0) return i + first_marked_lane(x, 8);
    }
    for (; i < n; ++i)
        if (p[i] != value) return i;
    return n;
}

// Word scans over n 16-bit words; results are word indexes.
size_t first_matching_word(const uint8_t* a, const uint8_t* b, size_t n) {
    const size_t bytes = n * 2;
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t z = zero_lanes16(load8(a + i) ^ load8(b + i));
        if (z != 0) return i / 2 + first_marked_lane(z, 16);
    }
    for (; i < bytes; i += 2)
        if (a[i] == b[i] && a[i + 1] == b[i + 1]) return i / 2;
    return n;
}

size_t first_other_word(const uint8_t* p, size_t n) {
    if (n == 0) return 0;
    uint16_t first;
    std::memcpy(&first, p, sizeof first);
    // Four copies of the first word, laid out as they lie in memory.
    const uint64_t pattern = ONES_16 * first;
    const size_t bytes = n * 2;
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t x = load8(p + i) ^ pattern;
        if (x != 0) return i / 2 + first_marked_lane(x, 16);
    }
    for (; i < bytes; i += 2)
        if (p[i] != p[0] || p[i + 1] != p[1]) return i / 2;
    return n;
}

uint16_t as_count(size_t n) {
    return static_cast<uint16_t>(n);
}

}  // namespace

uint16_t ptr_offset(uint32_t value) {
    return static_cast<uint16_t>(value & 0xFFFFu);
}
uint16_t ptr_segment(uint32_t value) {
    return static_cast<uint16_t>(value >> 16);
}
uint32_t ptr_make(uint16_t offset, uint16_t segment) {
    return (static_cast<uint32_t>(segment) << 16) | offset;
}

uint32_t ptr_to_linear(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// Flat memory has no segments: every pointer is already normalised.
uint8_t* ptr_normalise(uint8_t* p) {
    return p;
}

uint8_t* ptr_normalise_even(uint8_t* p) {
    return p + (reinterpret_cast<uintptr_t>(p) & 1u);
}

void copy_bytes(const void* source, void* destination, uint16_t n) {
    if (n != 0) std::memcpy(destination, source, n);
}

void copy_words(const void* source, void* destination, uint16_t n) {
    if (n != 0) std::memcpy(destination, source, size_t{n} * 2);
}

void copy_bytes_wordwise(const void* source, void* destination, uint16_t n) {
    const size_t even = size_t{n} & ~size_t{1};
    if (even != 0) std::memcpy(destination, source, even);
}

void clear_bytes(void* destination, uint16_t n) {
    if (n != 0) std::memset(destination, 0, n);
}

void clear_words(void* destination, uint16_t n) {
    if (n != 0) std::memset(destination, 0, size_t{n} * 2);
}

uint16_t count_same_bytes(const uint8_t* a, const uint8_t* b, uint16_t n) {
    return as_count(first_mismatch(a, b, n));
}

uint16_t count_diff_bytes(const uint8_t* a, const uint8_t* b, uint16_t n) {
    size_t i = first_match(a, b, n);
    // With nothing agreeing the count stops one short: n - 1, or 0xFFFF for n = 0.
    return as_count(i == n ? size_t{n} - 1 : i);
}

uint16_t count_run_bytes(const uint8_t* p, uint16_t n) {
    if (n == 0) return 0;
    return as_count(first_other_byte(p, n, p[0]));
}

uint16_t count_same_words(const void* a, const void* b, uint16_t n) {
    // The first differing byte lies in the first differing word.
    size_t byte =
        first_mismatch(static_cast<const uint8_t*>(a), static_cast<const uint8_t*>(b), size_t{n} * 2);
    return as_count(byte / 2);
}

uint16_t count_diff_words(const void* a, const void* b, uint16_t n) {
    size_t i = first_matching_word(static_cast<const uint8_t*>(a), static_cast<const uint8_t*>(b), n);
    return as_count(i == n ? size_t{n} - 1 : i);
}

uint16_t count_run_words(const void* p, uint16_t n) {
    return as_count(first_other_word(static_cast<const uint8_t*>(p), n));
}

uint16_t count_until_same_run(const uint8_t* a, const uint8_t* b, uint16_t n, uint16_t m) {
    const size_t end = n;
    const size_t need = m;
    size_t i = 0;
    for (;;) {
        i += first_match(a + i, b + i, end - i);
        if (end - i < need) {
            // Too short for a run worth skipping: the span ends here only if
            // everything left agrees.
            return as_count(first_mismatch(a + i, b + i, end - i) == end - i ? i : end);
        }
        size_t agreeing = first_mismatch(a + i, b + i, need);
        if (agreeing == need) return as_count(i);
        i += agreeing;
    }
}

uint16_t count_until_run(const uint8_t* p, uint16_t n, uint16_t m) {
    const size_t end = n;
    const size_t need = m;
    size_t i = 0;
    while (end - i >= need && i < end) {
        size_t run = first_other_byte(p + i, end - i, p[i]);
        // A run that reaches the end of the area counts one short.
        size_t counted = (i + run == end) ? run - 1 : run;
        if (counted >= need) return as_count(i);
        i += run;
    }
    return n;
}
