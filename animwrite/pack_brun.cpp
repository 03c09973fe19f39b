// SPDX-License-Identifier: MIT
// FLI_BRUN payloads: each line is split into runs and literals either by an
// exact shortest-path search over pixel positions (the smallest payload) or
// in one pass over the line's stretches of equal pixels (a few bytes more on
// busy lines, at a fraction of the search's cost).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "animwrite/pack.h"
#include "animwrite/pack_bytes.h"
#include "pcsvc/block_ops.h"

namespace {

constexpr int32_t RUN_MAX = 127;      // a positive size byte
constexpr int32_t LITERAL_MAX = 128;  // a negative size byte
constexpr int32_t PACKETS_PER_LINE_MAX = FLI_LINE_PACKETS_MAX;
// Beyond this the frame would not fit its buffer beside a full colour chunk.
constexpr int32_t BRUN_PAYLOAD_LIMIT = FLI_PIXEL_BYTES;

// A line's cost orders by bytes first and packets second. Packets per line
// stay below 8192, so one integer holds both.
constexpr int32_t COST_PER_BYTE = 8192;
static_assert(BRUN_LINE_MAX < COST_PER_BYTE);
constexpr int32_t RUN_COST = 2 * COST_PER_BYTE + 1;
constexpr int32_t COST_NONE = INT32_MAX / 2;
// Literal starts are kept in blocks as long as the longest literal.
constexpr int32_t WINDOW_BLOCK = LITERAL_MAX;

// Packets of one line as signed pixel counts: positive for a run, negative
// for a literal, in line order.
struct LinePlan {
    int16_t steps[BRUN_LINE_MAX + 1];  // one spare for a step written but not taken
    int32_t packets;
    int32_t bytes;  // the packet count byte included
};

// cost[i] is the least cost of any packet sequence covering pixels 0..i-1.
// Shortening the last packet of a sequence never raises its cost, so cost
// never falls as i grows. The cheapest run ending at i therefore starts as
// far back as the run of equal pixels and the 127 limit allow. The cheapest
// literal ending at i starts at the j in i-128..i-1 that minimises
// cost[j] - j * COST_PER_BYTE; that sliding minimum is the lesser of a
// running minimum since the last 128-pixel block boundary and a suffix
// minimum of the block before, so each pixel costs a few compares and no
// unpredictable branch. Where a literal was chosen its start is found again
// while tracing back, by a scan no longer than the literal itself.
void plan_line(const uint8_t* line, int32_t width, LinePlan* plan) {
    int32_t cost[BRUN_LINE_MAX + 1];
    int16_t run_step[BRUN_LINE_MAX + 1];  // run length of the last packet, 0 for a literal
    // Suffix minima indexed from -LITERAL_MAX, so that a window reaching
    // before the line's start reads "none".
    int32_t suffix_store[LITERAL_MAX + BRUN_LINE_MAX + 1];
    int32_t* suffix_min = suffix_store + LITERAL_MAX;
    for (int32_t j = -LITERAL_MAX; j < 0; ++j) suffix_min[j] = COST_NONE;
    auto literal_key = [&](int32_t j) { return cost[j] - j * COST_PER_BYTE; };

    // The loop carries the newest cost and the cost where the current run may
    // start in registers, so that each pixel waits only on a few adds and
    // compares of the pixel before.
    cost[0] = 0;
    int32_t newest_cost = 0;
    int32_t run_start = 0;
    int32_t run_base = 0;  // cost[run_from]
    uint8_t previous_pixel = line[0];
    for (int32_t block = 0; block < width; block += WINDOW_BLOCK) {
        // The block before is complete. A window that starts at this block's
        // first pixel lies wholly inside this block.
        int32_t running = COST_NONE;
        for (int32_t j = block - 1; j > block - WINDOW_BLOCK && j >= 0; --j) {
            running = std::min(running, literal_key(j));
            suffix_min[j] = running;
        }
        suffix_min[block] = COST_NONE;

        int32_t block_min = COST_NONE;
        const int32_t block_end = std::min(block + WINDOW_BLOCK, width);
        for (int32_t newest = block; newest < block_end; ++newest) {
            const int32_t i = newest + 1;
            const int32_t older_min = std::min(block_min, suffix_min[i - LITERAL_MAX]);
            const int32_t newest_key = newest_cost - newest * COST_PER_BYTE;
            block_min = std::min(block_min, newest_key);
            const int32_t literal_cost = std::min(older_min, newest_key) + (1 + i) * COST_PER_BYTE + 1;

            const uint8_t pixel = line[newest];
            const bool run_begins = pixel != previous_pixel;
            previous_pixel = pixel;
            run_start = run_begins ? newest : run_start;
            run_base = run_begins ? newest_cost : run_base;
            if (i - RUN_MAX > run_start) run_base = cost[i - RUN_MAX];
            const int32_t run_cost = run_base + RUN_COST;

            const bool take_run = run_cost <= literal_cost;
            newest_cost = take_run ? run_cost : literal_cost;
            cost[i] = newest_cost;
            // A product, not a choice: a branch here would be mispredicted
            // wherever runs and literals alternate.
            const int32_t run_length = i - std::max(i - RUN_MAX, run_start);
            run_step[i] = static_cast<int16_t>(run_length * static_cast<int32_t>(take_run));
        }
    }

    plan->packets = cost[width] % COST_PER_BYTE;
    plan->bytes = cost[width] / COST_PER_BYTE + 1;
    int32_t index = plan->packets;
    for (int32_t i = width; i > 0;) {
        int32_t length = run_step[i];
        if (length == 0) {
            length = 1;
            while (cost[i - length] + (1 + length) * COST_PER_BYTE + 1 != cost[i]) ++length;
            plan->steps[--index] = static_cast<int16_t>(-length);
        } else {
            plan->steps[--index] = static_cast<int16_t>(length);
        }
        i -= length;
    }
}

// Stretches of equal pixels are found 64 pixels at a time: bit i is set
// where pixel x + i is the last of its stretch (the line's last pixel
// always is).
inline uint64_t stretch_ends(const uint8_t* line, int32_t x, int32_t width) {
    constexpr int32_t BLOCK = 64;
    const int32_t available = width - x;
    const uint8_t* p = line + x;
    // Each pixel is compared with the next, so a whole block reads one past it.
    uint8_t tail[BLOCK + 8] = {};
    if (available <= BLOCK) {
        std::memcpy(tail, p, static_cast<size_t>(available));
        p = tail;
    }
    uint64_t ends = 0;
    for (int32_t k = 0; k < BLOCK / 8; ++k) {
        const uint64_t now = load_pixels(p + 8 * k, 8);
        const uint64_t next = load_pixels(p + 8 * k + 1, 8);
        ends |= uint64_t{nonzero_bytes(now ^ next)} << (8 * k);
    }
    if (available <= BLOCK) {
        const uint64_t inside = available == BLOCK ? ~uint64_t{0} : (uint64_t{1} << available) - 1;
        ends = (ends & inside) | uint64_t{1} << (available - 1);
    }
    return ends;
}

// Stretches of equal pixels as runs, everything between them as literals,
// decided stretch by stretch. A stretch of two is a run only where no
// literal is open (inside one it costs the same bytes and one more packet),
// one of three or more always is: inside a literal it costs no more than it
// saves.
constexpr int32_t RUN_INSIDE_LITERAL_MIN = 3;
constexpr int32_t RUN_ALONE_MIN = 2;

struct QuickCut {
    int32_t packets = 0;
    int32_t bytes = 1;    // the packet count byte
    int32_t literal = 0;  // pixels of the open literal
};

// A stretch that may need more than one packet: a run past its longest, or
// a literal that would pass its longest.
void add_long_stretch(QuickCut& cut, int32_t length, LinePlan* plan) {
    auto close_literal = [&] {
        for (; cut.literal > 0; cut.literal -= std::min(cut.literal, LITERAL_MAX)) {
            const int32_t part = std::min(cut.literal, LITERAL_MAX);
            plan->steps[cut.packets++] = static_cast<int16_t>(-part);
            cut.bytes += 1 + part;
        }
    };
    if (length >= (cut.literal > 0 ? RUN_INSIDE_LITERAL_MIN : RUN_ALONE_MIN)) {
        close_literal();
        for (; length > 0; length -= std::min(length, RUN_MAX)) {
            plan->steps[cut.packets++] = static_cast<int16_t>(std::min(length, RUN_MAX));
            cut.bytes += 2;
        }
    } else {
        cut.literal += length;
        if (cut.literal > LITERAL_MAX) {
            // Whole literals of the longest length go now; the rest stays open.
            const int32_t rest = cut.literal % LITERAL_MAX;
            cut.literal -= rest;
            close_literal();
            cut.literal = rest;
        }
    }
}

// Most stretches fit one packet: for them the choice is made by selects,
// without branches, as runs and literals alternate without a pattern.
void plan_line_quick(const uint8_t* line, int32_t width, LinePlan* plan) {
    QuickCut cut;
    int32_t start = 0;
    for (int32_t x = 0; x < width; x += 64) {
        for (uint64_t ends = stretch_ends(line, x, width); ends != 0; ends &= ends - 1) {
            const int32_t end = x + std::countr_zero(ends) + 1;
            const int32_t length = end - start;
            start = end;
            if (length > RUN_MAX || cut.literal + length > LITERAL_MAX) [[unlikely]] {
                add_long_stretch(cut, length, plan);
                continue;
            }
            const bool open = cut.literal > 0;
            const bool run = length >= (open ? RUN_INSIDE_LITERAL_MIN : RUN_ALONE_MIN);
            const bool closes = run && open;
            // Both steps are written; only those taken are counted.
            plan->steps[cut.packets] = static_cast<int16_t>(-cut.literal);
            cut.packets += closes;
            cut.bytes += closes ? 1 + cut.literal : 0;
            plan->steps[cut.packets] = static_cast<int16_t>(length);
            cut.packets += run;
            cut.bytes += run ? 2 : 0;
            cut.literal = run ? 0 : cut.literal + length;
        }
    }
    if (cut.literal > 0) {
        plan->steps[cut.packets++] = static_cast<int16_t>(-cut.literal);
        cut.bytes += 1 + cut.literal;
    }
    plan->packets = cut.packets;
    plan->bytes = cut.bytes;
}

uint8_t* write_line(const uint8_t* line, const LinePlan& plan, uint8_t* out) {
    // A count the byte cannot hold is written as 0: such lines are read by
    // width (FLC), never by their count.
    *out++ = static_cast<uint8_t>(plan.packets <= PACKETS_PER_LINE_MAX ? plan.packets : 0);
    const uint8_t* pixel = line;
    for (int32_t k = 0; k < plan.packets; ++k) {
        const int16_t step = plan.steps[k];
        if (step > 0) {
            out[0] = static_cast<uint8_t>(step);
            out[1] = *pixel;
            out += 2;
            pixel += step;
        } else {
            const auto length = static_cast<uint16_t>(-step);
            *out++ = static_cast<uint8_t>(step);
            copy_bytes(pixel, out, length);
            out += length;
            pixel += length;
        }
    }
    return out;
}

}  // namespace

uint8_t* pack_brun_lines(const uint8_t* pixels, uint8_t* payload, int32_t width, int32_t height,
                         const BrunLimits& limits) {
    if (width <= 0 || width > BRUN_LINE_MAX || height <= 0) return nullptr;
    LinePlan plan;
    uint8_t* out = payload;
    int64_t payload_bytes = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* line = pixels + int64_t{width} * y;
        if (limits.search == BRUN_QUICK) {
            plan_line_quick(line, width, &plan);
        } else {
            plan_line(line, width, &plan);
        }
        // Only lines wider than about 500 pixels can need more packets than
        // the count byte holds.
        if (plan.packets > limits.packets_per_line_max) return nullptr;
        payload_bytes += plan.bytes;
        if (payload_bytes > limits.payload_bytes_max) return nullptr;
        out = write_line(line, plan, out);
    }
    return pad_to_even(out);
}

uint8_t* pack_brun(const uint8_t* pixels, const uint8_t*, uint8_t* payload, int16_t width, int16_t height) {
    return pack_brun_lines(pixels, payload, width, height,
                           {PACKETS_PER_LINE_MAX, BRUN_PAYLOAD_LIMIT, BRUN_SMALLEST});
}
