// Byte-oriented line deltas (FLI_LC layout) for FLC pictures of any width:
// the classic packer's shape, in tight loops over each changed line's span,
// with break-even points taken from the packet costs (a packet head is 2
// bytes, a run packet 3).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "anim/fli_format.h"
#include "animwrite/pack.h"
#include "animwrite/pack_bytes.h"

namespace {

constexpr int32_t SKIP_MAX = 255;
constexpr int32_t LITERAL_MAX = 127;
constexpr int32_t RUN_MAX = 128;
// Unchanged pixels carried inside a literal cost a byte each; past two a new
// packet (skip and size) is cheaper.
constexpr int32_t GAP_CARRIED_MAX = 2;
// A run packet costs 3 bytes with its skip. Where nothing follows it that
// a literal could have carried on into, it beats a literal from 2 equal
// pixels; where a packet would begin anyway but the changes go on, from 4;
// where it cuts a literal in two, from 6.
constexpr int32_t RUN_ALONE_MIN = 2;
constexpr int32_t RUN_AT_START_MIN = 4;
constexpr int32_t RUN_INSIDE_MIN = 6;

// Which byte of a loaded word came first in memory, of those set.
inline int32_t first_byte_set(uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(word) / 8;
    return std::countl_zero(word) / 8;
}
inline int32_t last_byte_set(uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) return 7 - std::countl_zero(word) / 8;
    return 7 - std::countr_zero(word) / 8;
}

// The last pixel before `end` where the lines differ; -1 when none does.
inline int32_t last_change(const uint8_t* previous, const uint8_t* line, int32_t end) {
    while (end >= 8) {
        uint64_t a;
        uint64_t b;
        std::memcpy(&a, previous + end - 8, 8);
        std::memcpy(&b, line + end - 8, 8);
        if (a != b) return end - 8 + last_byte_set(a ^ b);
        end -= 8;
    }
    while (end > 0 && previous[end - 1] == line[end - 1]) --end;
    return end - 1;
}

// The first pixel at or after x, before `end`, where the lines differ; `end`
// when none does. Eight pixels at a time.
inline int32_t next_change(const uint8_t* previous, const uint8_t* line, int32_t x, int32_t end) {
    while (x + 8 <= end) {
        uint64_t a;
        uint64_t b;
        std::memcpy(&a, previous + x, 8);
        std::memcpy(&b, line + x, 8);
        if (a != b) return x + first_byte_set(a ^ b);
        x += 8;
    }
    while (x < end && previous[x] == line[x]) ++x;
    return x;
}

// Whether what follows a packet that ends at `end` needs a packet of its
// own anyway: the line's changes are over, or a gap too long to carry comes.
inline bool stands_alone(const uint8_t* previous, const uint8_t* line, int32_t end, int32_t last) {
    if (end > last) return true;
    return next_change(previous, line, end, last + 1) - end > GAP_CARRIED_MAX;
}

inline int32_t equal_run(const uint8_t* line, int32_t x, int32_t width) {
    const int32_t end = std::min(width, x + RUN_MAX);
    int32_t y = x + 1;
    while (y < end && line[y] == line[x]) ++y;
    return y - x;
}

// The packets of a line that differs somewhere, after its count byte; null
// past 255 packets.
uint8_t* pack_line(const uint8_t* previous, const uint8_t* line, int32_t width, uint8_t* out) {
    uint8_t* const count_byte = out++;
    int32_t packets = 0;
    int32_t cursor = 0;
    const int32_t last = last_change(previous, line, width);
    for (int32_t x = cursor;;) {
        x = next_change(previous, line, x, last + 1);
        if (x > last) break;
        int32_t skip = x - cursor;
        while (skip > SKIP_MAX) {
            out[0] = SKIP_MAX;
            out[1] = 0;  // an empty literal: only its skip counts
            out += 2;
            skip -= SKIP_MAX;
            ++packets;
        }
        *out++ = static_cast<uint8_t>(skip);
        ++packets;
        const int32_t run = equal_run(line, x, width);
        if (run >= (stands_alone(previous, line, x + run, last) ? RUN_ALONE_MIN : RUN_AT_START_MIN)) {
            out[0] = static_cast<uint8_t>(-run);
            out[1] = line[x];
            out += 2;
            x += run;
        } else {
            // Grow the literal over changes and short gaps, stopping before
            // a run worth its own packet.
            int32_t end = x + 1;
            while (end < x + LITERAL_MAX && end <= last) {
                if (previous[end] == line[end]) {
                    const int32_t gap_end = next_change(previous, line, end, last + 1);
                    if (gap_end - end > GAP_CARRIED_MAX || gap_end > last) break;
                    end = std::min(gap_end, x + LITERAL_MAX);
                    continue;
                }
                const int32_t ahead = equal_run(line, end, width);
                if (ahead >=
                    (stands_alone(previous, line, end + ahead, last) ? RUN_AT_START_MIN : RUN_INSIDE_MIN)) {
                    break;
                }
                ++end;
            }
            const int32_t length = end - x;
            *out++ = static_cast<uint8_t>(length);
            std::memcpy(out, line + x, static_cast<size_t>(length));
            out += length;
            x = end;
        }
        cursor = x;
    }
    if (packets > FLI_LINE_PACKETS_MAX) return nullptr;
    *count_byte = static_cast<uint8_t>(packets);
    return out;
}

}  // namespace

uint8_t* pack_flc_lc(const uint8_t* previous, const uint8_t* pixels, uint8_t* payload, int32_t width,
                     int32_t height, int64_t limit_bytes) {
    if (width <= 0 || height <= 0 || height > UINT16_MAX) return nullptr;
    auto same = [&](int32_t y) {
        const int64_t at = int64_t{width} * y;
        return std::memcmp(previous + at, pixels + at, static_cast<size_t>(width)) == 0;
    };
    int32_t first = 0;
    while (first < height && same(first)) ++first;
    if (first == height) return payload;
    int32_t last = height - 1;
    while (same(last)) --last;
    le_store_u16(payload, static_cast<uint32_t>(first));
    le_store_u16(payload + 2, static_cast<uint32_t>(last - first + 1));
    uint8_t* out = payload + 4;
    const uint8_t* const limit = payload + limit_bytes;
    for (int32_t y = first; y <= last; ++y) {
        // A line takes at most its width plus a head per 127 pixels and the
        // skip chain; stop before one could pass the limit.
        if (out + 2 * width + 8 > limit) return nullptr;
        if (same(y)) {
            *out++ = 0;
            continue;
        }
        const int64_t at = int64_t{width} * y;
        out = pack_line(previous + at, pixels + at, width, out);
        if (out == nullptr) return nullptr;
    }
    return out;
}
