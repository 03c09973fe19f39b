// SPDX-License-Identifier: MIT
// Byte-oriented line deltas (FLI_LC layout) for FLC pictures of any width.
// Each changed line's span, from its first to its last changed pixel, is cut
// into pieces of one value and one state (changed or not), and the cheapest
// packets are found by a shortest-path search over the pieces' edges: the
// best packing never starts or ends a packet inside a piece except to keep
// within a packet's length, so a line costs a few steps per piece rather
// than per pixel.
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
constexpr int32_t PACKET_HEAD_BYTES = 2;  // skip and size
constexpr int32_t RUN_BYTES = PACKET_HEAD_BYTES + 1;
// A piece this long inside a literal costs more than a run of its own and a
// new literal after it (3 + 2 bytes), and an unchanged piece this long more
// than a new packet (2 bytes): no literal carries them past its first piece.
constexpr int32_t LITERAL_BREAKING_PIECE = 6;
constexpr int32_t LITERAL_BREAKING_GAP = 3;
constexpr int32_t COST_NONE = INT32_MAX / 4;
// Noisy changed pixels are searched as one piece from this many on.
constexpr int32_t NOISE_PIECE_MIN = 3;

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

inline int32_t packets_for(int32_t pixels, int32_t packet_max) {
    return pixels <= packet_max ? 1 : (pixels + packet_max - 1) / packet_max;
}
inline int32_t run_cost(int32_t pixels) {
    return RUN_BYTES * packets_for(pixels, RUN_MAX);
}

enum EdgeStep : uint8_t { STEP_SKIP, STEP_LITERAL, STEP_RUN };

// Room for an edge at every pixel of a line and one past its end.
constexpr int32_t EDGES_MAX = FLC_SIDE_MAX + 1;

// The search's record of one line. Edge j is where piece j starts; the last
// edge is one past the last changed pixel. For each edge: the step of the
// cheapest packing of the span up to it with the cursor there (a skip from
// the edge before, or a packet from `from`), and the edge where the last
// packet of that packing ends, so that tracing back passes over skips in
// one step.
struct LineSearch {
    int16_t edge_x[EDGES_MAX];
    int16_t from[EDGES_MAX];
    int16_t packet_end[EDGES_MAX];
    EdgeStep step[EDGES_MAX];
    int16_t chain[EDGES_MAX];
    int32_t edges;
};

// The search's running state: what it needs of earlier edges, kept in
// registers. Of the edges a literal ending here may start at, the one with
// the least cost - x (a literal's cost is that plus where it ends and its
// heads); the edge where the current value began.
struct SearchState {
    int32_t edge;  // the edge the open piece starts at
    int32_t cost_before;
    int32_t x_before;
    bool changed;       // the open piece's pixels differ from the old line
    bool value_starts;  // its value differs from the piece before
    bool mixed;         // changed pixels each unlike the one before: no run covers them
    int32_t literal_key;
    int32_t literal_from;
    int32_t literal_x;
    int32_t run_from;
    int32_t run_cost_base;
    int32_t run_x;
};

// Ends the open piece at x: the cheapest way to the edge there. Kept inline,
// so that the search state stays in registers.
[[gnu::always_inline]] inline void close_piece(SearchState& st, LineSearch& s, int32_t x) {
    const int32_t piece = st.edge;
    const int32_t j = piece + 1;
    const int32_t length = x - st.x_before;
    // Selects rather than branches: where values start and which packet
    // wins change from piece to piece without a pattern.
    st.run_from = st.value_starts ? piece : st.run_from;
    st.run_cost_base = st.value_starts ? st.cost_before : st.run_cost_base;
    st.run_x = st.value_starts ? st.x_before : st.run_x;
    int32_t best = st.literal_key + x + PACKET_HEAD_BYTES * packets_for(x - st.literal_x, LITERAL_MAX);
    int32_t how = STEP_LITERAL;
    int32_t from = st.literal_from;
    const int32_t runs_barred = st.mixed ? COST_NONE : 0;
    const int32_t whole_run = st.run_cost_base + run_cost(x - st.run_x) + runs_barred;
    const bool whole_run_wins = whole_run <= best;
    best = whole_run_wins ? whole_run : best;
    how = whole_run_wins ? STEP_RUN : how;
    from = whole_run_wins ? st.run_from : from;
    const int32_t piece_run = st.cost_before + run_cost(length) + runs_barred;
    const bool piece_run_wins = piece_run < best;
    best = piece_run_wins ? piece_run : best;
    how = piece_run_wins ? STEP_RUN : how;
    from = piece_run_wins ? piece : from;
    // Skipping an unchanged piece costs nothing here; skips longer than a
    // byte holds are paid for when the packets are written.
    const bool skip_wins = !st.changed && st.cost_before <= best;
    best = skip_wins ? st.cost_before : best;
    how = skip_wins ? STEP_SKIP : how;
    from = skip_wins ? piece : from;
    s.edge_x[j] = static_cast<int16_t>(x);
    s.step[j] = static_cast<EdgeStep>(how);
    s.from[j] = static_cast<int16_t>(from);
    s.packet_end[j] = skip_wins ? s.packet_end[piece] : static_cast<int16_t>(j);

    const bool breaks_literals =
        (length >= LITERAL_BREAKING_PIECE && !st.mixed) || (!st.changed && length >= LITERAL_BREAKING_GAP);
    const int32_t key = best - x;
    const bool opens = breaks_literals || key <= st.literal_key;
    st.literal_key = opens ? key : st.literal_key;
    st.literal_from = opens ? j : st.literal_from;
    st.literal_x = opens ? x : st.literal_x;
    st.cost_before = best;
    st.x_before = x;
    st.edge = j;
}

// Whether every pixel from x up to `end` has the value at x.
inline bool repeats_to(const uint8_t* line, int32_t x, int32_t end) {
    const uint8_t value = line[x];
    const uint64_t repeated = uint64_t{value} * 0x0101010101010101u;
    for (; x + 8 <= end; x += 8) {
        uint64_t word;
        std::memcpy(&word, line + x, 8);
        if (word != repeated) return false;
    }
    while (x < end && line[x] == value) ++x;
    return x == end;
}

// The first pixel after x, up to last + 1, that is unchanged or repeats the
// pixel before it.
inline int32_t noise_end(const uint8_t* previous, const uint8_t* line, int32_t width, int32_t x,
                         int32_t last) {
    for (++x; x <= last; x += 8) {
        const int32_t available = width - x;
        const uint64_t now = load_pixels(line + x, available);
        const uint64_t before = now << 8 | line[x - 1];
        const uint64_t old = load_pixels(previous + x, available);
        const uint32_t quiet = ~(nonzero_bytes(now ^ old) & nonzero_bytes(now ^ before)) & 0xFFu;
        if (quiet != 0) return std::min(x + std::countr_zero(quiet), last + 1);
    }
    return last + 1;
}

// Pieces start where the new value changes or where the pixels turn from
// changed to unchanged or back; found eight pixels at a time, and each
// searched as it ends.
//
// An unchanged stretch of LITERAL_BREAKING_GAP pixels or more is one piece
// whatever its values: a literal over it costs more than a new packet, and a
// run that starts or ends inside it does no better than one cut at its edge.
// Only a run of one value across all of it may pay, so where its values
// differ the piece after it starts a value of its own and no run reaches back
// into it. On dithered pictures most pieces lie in such stretches.
void search_line(const uint8_t* previous, const uint8_t* line, int32_t width, int32_t first, int32_t last,
                 LineSearch& s) {
    SearchState st{0, 0, first, true, true, false, -first, 0, first, 0, 0, first};
    s.edge_x[0] = static_cast<int16_t>(first);
    s.packet_end[0] = 0;
    uint32_t changed_before = 1;  // the pixel before the group
    for (int32_t x = first + 1; x <= last;) {
        const int32_t available = width - x;
        const uint64_t now = load_pixels(line + x, available);
        const uint64_t before = now << 8 | line[x - 1];
        const uint64_t old = load_pixels(previous + x, available);
        const uint32_t inside = last - x >= 7 ? 0xFFu : (1u << (last - x + 1)) - 1;
        const uint32_t changed = nonzero_bytes(now ^ old) & inside;
        const uint32_t value_starts = nonzero_bytes(now ^ before) & inside;
        uint32_t edges = (value_starts | (changed ^ ((changed << 1 | changed_before) & 0xFFu))) & inside;
        changed_before = changed >> 7 & 1u;
        int32_t next = x + 8;
        while (edges != 0) {
            const int32_t bit = std::countr_zero(edges);
            edges &= edges - 1;
            const int32_t at = x + bit;
            close_piece(st, s, at);
            st.changed = (changed >> bit & 1u) != 0;
            st.value_starts = (value_starts >> bit & 1u) != 0;
            if (!st.changed) {
                const int32_t stretch_end = next_change(previous, line, at, last);
                if (stretch_end - at >= LITERAL_BREAKING_GAP) {
                    close_piece(st, s, stretch_end);
                    st.changed = true;
                    st.value_starts =
                        line[stretch_end] != line[stretch_end - 1] || !repeats_to(line, at, stretch_end);
                    changed_before = 1;
                    next = stretch_end + 1;
                    break;
                }
            } else if (st.value_starts) {
                // Changed pixels each unlike the one before go into one
                // literal whatever packs around them; the last stays a piece
                // of its own, as a run may start there.
                const int32_t noisy_end = noise_end(previous, line, width, at, last);
                if (noisy_end - 1 - at >= NOISE_PIECE_MIN) {
                    st.mixed = true;
                    close_piece(st, s, noisy_end - 1);
                    st.mixed = false;
                    st.changed = true;
                    st.value_starts = true;
                    changed_before = 1;
                    next = noisy_end;
                    break;
                }
            }
        }
        x = next;
    }
    close_piece(st, s, last + 1);
    s.edges = st.edge;
}

// The packets of a line that differs somewhere, after its count byte; null
// past 255 packets.
uint8_t* pack_line(const uint8_t* previous, const uint8_t* line, int32_t width, uint8_t* out) {
    static thread_local LineSearch search;
    LineSearch& s = search;
    const int32_t first = next_change(previous, line, 0, width);
    const int32_t last = last_change(previous, line, width);
    search_line(previous, line, width, first, last, s);

    int32_t links = 0;
    for (int32_t j = s.packet_end[s.edges]; j > 0; j = s.packet_end[s.from[j]]) {
        s.chain[links++] = static_cast<int16_t>(j);
    }
    uint8_t* const count_byte = out++;
    int32_t packets = 0;
    int32_t cursor = 0;
    for (int32_t k = links - 1; k >= 0; --k) {
        const int32_t j = s.chain[k];
        int32_t x = s.edge_x[s.from[j]];
        const int32_t end = s.edge_x[j];
        int32_t skip = x - cursor;
        while (skip > SKIP_MAX) {
            out[0] = SKIP_MAX;
            out[1] = 0;  // an empty literal: only its skip counts
            out += 2;
            skip -= SKIP_MAX;
            ++packets;
        }
        const bool run = s.step[j] == STEP_RUN;
        while (x < end) {
            const int32_t length = std::min(end - x, run ? RUN_MAX : LITERAL_MAX);
            *out++ = static_cast<uint8_t>(skip);
            skip = 0;
            if (run) {
                out[0] = static_cast<uint8_t>(-length);
                out[1] = line[x];
                out += 2;
            } else {
                *out++ = static_cast<uint8_t>(length);
                std::memcpy(out, line + x, static_cast<size_t>(length));
                out += length;
            }
            x += length;
            ++packets;
        }
        cursor = end;
    }
    if (packets > FLI_LINE_PACKETS_MAX) return nullptr;
    *count_byte = static_cast<uint8_t>(packets);
    return out;
}

}  // namespace

uint8_t* pack_flc_lc(const uint8_t* previous, const uint8_t* pixels, uint8_t* payload, int32_t width,
                     int32_t height, int64_t limit_bytes) {
    if (width <= 0 || width > FLC_SIDE_MAX || height <= 0 || height > UINT16_MAX) return nullptr;
    auto same = [&](int32_t y) {
        const int64_t at = int64_t{width} * y;
        return std::memcmp(previous + at, pixels + at, static_cast<size_t>(width)) == 0;
    };
    int32_t first = 0;
    while (first < height && same(first)) ++first;
    if (first == height) return payload;
    int32_t last = height - 1;
    while (same(last)) --last;
    constexpr int64_t BAND_HEAD_BYTES = 4;
    if (limit_bytes < BAND_HEAD_BYTES) return nullptr;
    le_store_u16(payload, static_cast<uint32_t>(first));
    le_store_u16(payload + 2, static_cast<uint32_t>(last - first + 1));
    uint8_t* out = payload + BAND_HEAD_BYTES;
    const uint8_t* const limit = payload + limit_bytes;
    // The packets of the last line packed: a line whose old and new pixels
    // both repeat the line above packs the same, and is copied.
    const uint8_t* packed_line = nullptr;
    size_t packed_bytes = 0;
    const auto line_bytes = static_cast<size_t>(width);
    for (int32_t y = first; y <= last; ++y) {
        // A line takes at most its width plus a head per 127 pixels and the
        // skip chain; stop before one could pass the limit.
        if (out + 2 * width + 8 > limit) return nullptr;
        const int64_t at = int64_t{width} * y;
        if (same(y)) {
            *out++ = 0;
            packed_line = nullptr;
            continue;
        }
        if (packed_line != nullptr && std::memcmp(pixels + at - width, pixels + at, line_bytes) == 0 &&
            std::memcmp(previous + at - width, previous + at, line_bytes) == 0) {
            std::memcpy(out, packed_line, packed_bytes);
            out += packed_bytes;
            continue;
        }
        uint8_t* const line_start = out;
        out = pack_line(previous + at, pixels + at, width, out);
        if (out == nullptr) return nullptr;
        packed_line = line_start;
        packed_bytes = static_cast<size_t>(out - line_start);
    }
    return out;
}
