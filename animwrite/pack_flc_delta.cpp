// SPDX-License-Identifier: MIT
// DELTA_FLC payloads: changed lines as word packets against the previous
// picture, unchanged lines skipped by opcode. Each changed line is packed by
// a shortest-path search over cursor positions: packets start at a changed
// pixel or the pixel before it (so that a word can cover a changed pixel at
// either of its halves), literals end where a stretch of changes ends, and
// runs of repeated words go as far as they repeat.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "anim/fli_format.h"
#include "animwrite/pack.h"
#include "animwrite/pack_bytes.h"

namespace {

constexpr int32_t SKIP_MAX = 255;           // a packet's column-skip byte
constexpr int32_t LITERAL_WORDS_MAX = 127;  // a positive count byte
constexpr int32_t RUN_WORDS_MAX = 128;      // a negative count byte
constexpr int32_t PACKET_HEAD_BYTES = 2;    // skip and count
constexpr int32_t OPCODE_BYTES = 2;
constexpr int32_t LINES_PER_SKIP_MAX = 0x4000;  // the opcode holds the negated count in 14 bits
constexpr int32_t COST_NONE = INT32_MAX / 2;

enum PacketKind : uint8_t { PACKET_LITERAL, PACKET_RUN };

// How the cheapest way to a cursor position got there.
struct Step {
    int32_t cost;
    int16_t from;   // cursor before the packet
    int16_t start;  // where the packet starts (from + skip)
    int16_t words;
    PacketKind kind;
};

// Skips longer than a byte holds go through empty literal packets that only
// move the cursor.
inline int32_t skip_cost(int32_t skip) {
    return skip <= SKIP_MAX ? 0 : (skip - 1) / SKIP_MAX * PACKET_HEAD_BYTES;
}

struct LineWork {
    // Indexed by cursor position, up to one past an odd line's end.
    Step steps[FLC_SIDE_MAX + 2];
    int16_t next_change[FLC_SIDE_MAX + 2];  // first changed pixel at or after x, or width
    int16_t run_words[FLC_SIDE_MAX + 2];    // words from x that repeat the word at x, inside the line
    int16_t chain[FLC_SIDE_MAX + 2];
    int32_t width;
    int32_t first_change;
    int32_t last_change;
    int32_t scan_end;
    int32_t cursor_end;  // no cursor lies past it
    int16_t literal_stop[FLC_SIDE_MAX + 8];
    bool literal_gap[FLC_SIDE_MAX + 8];
    int32_t furthest;  // the furthest cursor reached so far
};

void relax(LineWork& work, int32_t to, int32_t cost, int32_t from, int32_t start, int32_t words,
           PacketKind kind) {
    Step& step = work.steps[to];
    if (to > work.furthest) work.furthest = to;
    if (cost < step.cost) {
        step = {cost, static_cast<int16_t>(from), static_cast<int16_t>(start), static_cast<int16_t>(words),
                kind};
    }
}

// A word starting at x holds a change.
inline bool word_changed(const LineWork& work, int32_t x) {
    const int32_t change = work.next_change[x];
    return change <= x + 1 && change < work.width;
}

// Only the span from the first to the last changed pixel is looked at: the
// line's unchanged ends cost nothing but a skip.
void scan_line(LineWork& work, const uint8_t* previous, const uint8_t* line, int32_t width) {
    work.width = width;
    int32_t first = 0;
    while (previous[first] == line[first]) ++first;
    int32_t last = width - 1;
    while (previous[last] == line[last]) --last;
    work.first_change = first;
    work.last_change = last;
    // Runs may reach past the last change over repeating words, as far as
    // the longest run.
    const int32_t scan_end = std::min(width, last + 2 + 2 * RUN_WORDS_MAX);
    work.scan_end = scan_end;
    // No packet ends past the longest run after the last change.
    work.cursor_end = std::min(width + (width & 1), scan_end + 2);
    const int32_t filled_end = std::min(width + 1, work.cursor_end + 2);
    const int32_t low = std::max(0, first - 1);
    for (int32_t x = last + 1; x <= filled_end; ++x) work.next_change[x] = static_cast<int16_t>(width);
    int32_t next = width;
    for (int32_t x = last; x >= low; --x) {
        if (previous[x] != line[x]) next = x;
        work.next_change[x] = static_cast<int16_t>(next);
    }
    work.next_change[0] = static_cast<int16_t>(first);  // where the first packet is looked for
    for (int32_t x = scan_end - 1; x <= filled_end; ++x) work.run_words[x] = 0;
    for (int32_t x = scan_end - 2; x >= low; --x) {
        const bool repeats = x + 3 < scan_end && line[x] == line[x + 2] && line[x + 1] == line[x + 3];
        work.run_words[x] = static_cast<int16_t>(1 + (repeats ? work.run_words[x + 2] : 0));
    }
}

// The cheapest packets for a changed line; gives the cursor they end at.
int32_t plan_line(LineWork& work, int32_t width) {
    // Words cover pixel pairs. On an odd width the last pixel is the first
    // half of a word whose second half falls on the next line's first pixel
    // (or a reader's line padding), where the new picture's own value goes.
    const int32_t reach = width + (width & 1);
    const int32_t low = std::max(0, work.first_change - 1);
    for (int32_t x = low; x <= work.cursor_end; ++x) work.steps[x].cost = COST_NONE;
    // Where a literal may end: after a word that holds a change, before an
    // unchanged word, where repeating words begin, or at the line's end. It
    // is never carried over two unchanged words: a new packet costs less.
    // literal_stop[x] is the first such end, or gap, at x, x + 2, ...
    const int32_t stop_end = work.cursor_end + 4;
    work.literal_stop[stop_end] = work.literal_stop[stop_end - 1] = static_cast<int16_t>(stop_end + 2);
    for (int32_t x = stop_end - 2; x >= low + 2; --x) {
        const bool gap = !word_changed(work, x - 2) && (x - 4 < 0 || !word_changed(work, x - 4));
        const bool end =
            word_changed(work, x - 2) && (x + 2 > reach || !word_changed(work, x) || work.run_words[x] >= 2);
        work.literal_gap[x] = gap;
        work.literal_stop[x] = static_cast<int16_t>(gap || end ? x : work.literal_stop[x + 2]);
    }
    work.steps[0].cost = 0;
    work.furthest = 0;
    int32_t best_end = -1;
    // Cursors between 0 and the first packet's start are never reached.
    for (int32_t cursor = 0; cursor <= work.furthest; cursor = cursor == 0 ? std::max(1, low) : cursor + 1) {
        const int32_t here = work.steps[cursor].cost;
        if (here >= COST_NONE) continue;
        const int32_t change = work.next_change[cursor];
        if (change == width) {
            if (best_end < 0 || here < work.steps[best_end].cost) best_end = cursor;
            continue;
        }
        // Start at the change, or one pixel before it when that pixel is at
        // or past the cursor.
        for (int32_t start = std::max(cursor, change - 1); start <= change && start + 2 <= reach; ++start) {
            const int32_t base = here + skip_cost(start - cursor) + PACKET_HEAD_BYTES;
            // A run covers every word that repeats, changed or not.
            const int32_t run = std::min<int32_t>(work.run_words[start], RUN_WORDS_MAX);
            if (run >= 2) relax(work, start + 2 * run, base + 2, cursor, start, run, PACKET_RUN);
            // A literal ends after a word that holds a change: before an
            // unchanged word, where repeating words begin, or at its longest.
            // Carrying it over two unchanged words never beats a new packet.
            const int32_t longest_end = start + 2 * std::min(LITERAL_WORDS_MAX, (reach - start) / 2);
            for (int32_t end = work.literal_stop[start + 2];; end = work.literal_stop[end + 2]) {
                if (end > longest_end) {
                    // Cut at its longest, where that word holds a change.
                    if (word_changed(work, longest_end - 2)) {
                        relax(work, longest_end, base + (longest_end - start), cursor, start,
                              (longest_end - start) / 2, PACKET_LITERAL);
                    }
                    break;
                }
                if (work.literal_gap[end]) break;
                relax(work, end, base + (end - start), cursor, start, (end - start) / 2, PACKET_LITERAL);
            }
        }
    }
    return best_end;
}

// The packets of one changed line after its packet-count word; null past
// `limit`. `has_next_line` tells whether the pixel after the line's end is
// the next line's first, which a word over an odd line's last pixel repeats.
uint8_t* write_line(LineWork& work, const uint8_t* line, int32_t width, bool has_next_line, int32_t end,
                    uint8_t* out, const uint8_t* limit) {
    int32_t packets = 0;
    for (int32_t at = end; at > 0; at = work.steps[at].from) work.chain[packets++] = static_cast<int16_t>(at);
    uint8_t* const count_word = out;
    out += OPCODE_BYTES;
    int32_t written_packets = 0;
    int32_t cursor = 0;
    for (int32_t k = packets - 1; k >= 0; --k) {
        const Step& step = work.steps[work.chain[k]];
        int32_t skip = step.start - cursor;
        if (out + 4 + 2 * step.words + skip / SKIP_MAX * PACKET_HEAD_BYTES > limit) return nullptr;
        while (skip > SKIP_MAX) {
            out[0] = SKIP_MAX;
            out[1] = 0;  // an empty literal: only its skip counts
            out += PACKET_HEAD_BYTES;
            skip -= SKIP_MAX;
            ++written_packets;
        }
        out[0] = static_cast<uint8_t>(skip);
        if (step.kind == PACKET_RUN) {
            out[1] = static_cast<uint8_t>(-step.words);
            out[2] = line[step.start];
            out[3] = line[step.start + 1];
            out += 4;
        } else {
            const int32_t bytes = 2 * step.words;
            out[1] = static_cast<uint8_t>(step.words);
            const bool spills = step.start + bytes > width;
            std::memcpy(out + 2, line + step.start, static_cast<size_t>(spills ? bytes - 1 : bytes));
            if (spills) out[1 + bytes] = has_next_line ? line[width] : 0;
            out += 2 + bytes;
        }
        ++written_packets;
        cursor = step.start + 2 * step.words;
    }
    le_store_u16(count_word, static_cast<uint32_t>(written_packets));
    return out;
}

}  // namespace

uint8_t* pack_flc_delta(const uint8_t* previous, const uint8_t* pixels, uint8_t* payload, int32_t width,
                        int32_t height, int64_t limit_bytes) {
    if (width < 2 || width > FLC_SIDE_MAX || height <= 0) return nullptr;
    static thread_local LineWork work;
    const uint8_t* const limit = payload + limit_bytes;
    uint8_t* out = payload + OPCODE_BYTES;
    int32_t coded_lines = 0;
    int32_t skipped = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* old_line = previous + int64_t{width} * y;
        const uint8_t* new_line = pixels + int64_t{width} * y;
        if (std::memcmp(old_line, new_line, static_cast<size_t>(width)) == 0) {
            ++skipped;
            continue;
        }
        while (skipped > 0) {
            const int32_t lines = std::min(skipped, LINES_PER_SKIP_MAX);
            if (out + OPCODE_BYTES > limit) return nullptr;
            le_store_u16(out, static_cast<uint32_t>(0x10000 - lines));
            out += OPCODE_BYTES;
            skipped -= lines;
        }
        scan_line(work, old_line, new_line, width);
        out = write_line(work, new_line, width, y + 1 < height, plan_line(work, width), out, limit);
        if (out == nullptr) return nullptr;
        ++coded_lines;
    }
    if (coded_lines == 0) return payload;
    le_store_u16(payload, static_cast<uint32_t>(coded_lines));
    return out;
}
