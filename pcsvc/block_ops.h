// SPDX-License-Identifier: MIT
// Far memory and block operations. In a flat address space a far pointer is
// an ordinary byte pointer; the 32-bit split/join helpers still work on
// plain numbers (low half = offset, high half = segment).
#pragma once
#include <cstdint>

// Blocks of up to 65,535 bytes at even addresses, or null when none can be had.
void* far_alloc(uint16_t size_bytes);
void far_free(void* block);

uint16_t ptr_offset(uint32_t value);
uint16_t ptr_segment(uint32_t value);
uint32_t ptr_make(uint16_t offset, uint16_t segment);
// Linear address of a pointer, truncated to 32 bits; differences of two
// positions in one block are exact byte counts.
uint32_t ptr_to_linear(const void* p);
uint8_t* ptr_normalise(uint8_t* p);
// The first even address at or after p.
uint8_t* ptr_normalise_even(uint8_t* p);

// Source first, destination second; counts in elements.
void copy_bytes(const void* source, void* destination, uint16_t n);
void copy_words(const void* source, void* destination, uint16_t n);
void copy_bytes_wordwise(const void* source, void* destination, uint16_t n);
void clear_bytes(void* destination, uint16_t n);
void clear_words(void* destination, uint16_t n);

// Scans; results are 16-bit element counts. count_diff_bytes and
// count_diff_words return n - 1 (0xFFFF for n = 0) when nothing ends the count.
uint16_t count_same_bytes(const uint8_t* a, const uint8_t* b, uint16_t n);
uint16_t count_diff_bytes(const uint8_t* a, const uint8_t* b, uint16_t n);
uint16_t count_run_bytes(const uint8_t* p, uint16_t n);
uint16_t count_same_words(const void* a, const void* b, uint16_t n);
uint16_t count_diff_words(const void* a, const void* b, uint16_t n);
uint16_t count_run_words(const void* p, uint16_t n);
uint16_t count_until_same_run(const uint8_t* a, const uint8_t* b, uint16_t n, uint16_t m);
uint16_t count_until_run(const uint8_t* p, uint16_t n, uint16_t m);
