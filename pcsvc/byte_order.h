// SPDX-License-Identifier: MIT
// Little-endian numbers in byte buffers, the byte order of every file the
// system reads and writes (FLI, FLC, VOC, WAV). Reads and stores go byte by
// byte, so they work at any address and on any host. The reads are not
// bounded: bytes from a file are parsed through ByteCursor
// (pcsvc/byte_cursor.h), and these are for bytes whose length is known.
#pragma once
#include <cstdint>

inline uint16_t le_u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t le_u24(const uint8_t* p) {
    return le_u16(p) | static_cast<uint32_t>(p[2]) << 16;
}
inline uint32_t le_u32(const uint8_t* p) {
    return le_u24(p) | static_cast<uint32_t>(p[3]) << 24;
}

inline void le_store_u16(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}
inline void le_store_u24(uint8_t* p, uint32_t value) {
    le_store_u16(p, value);
    p[2] = static_cast<uint8_t>(value >> 16);
}
inline void le_store_u32(uint8_t* p, uint32_t value) {
    le_store_u24(p, value);
    p[3] = static_cast<uint8_t>(value >> 24);
}

// Appending to a growing byte container (anything with push_back of bytes).
template <typename Bytes>
void le_append_u16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
template <typename Bytes>
void le_append_u24(Bytes& out, uint32_t value) {
    le_append_u16(out, value);
    out.push_back(static_cast<uint8_t>(value >> 16));
}
template <typename Bytes>
void le_append_u32(Bytes& out, uint32_t value) {
    le_append_u24(out, value);
    out.push_back(static_cast<uint8_t>(value >> 24));
}
