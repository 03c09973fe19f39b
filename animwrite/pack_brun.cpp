// FLI_BRUN payloads of the smallest size: each line is split into runs and
// literals by an exact shortest-path search over pixel positions.
#include "animwrite/pack.h"
#include "animwrite/pack_bytes.h"
#include "pcsvc/block_ops.h"

namespace {

constexpr int32_t RUN_MAX = 127;      // a positive size byte
constexpr int32_t LITERAL_MAX = 128;  // a negative size byte
constexpr int32_t PACKETS_PER_LINE_MAX = 255;
// Beyond this the frame would not fit its buffer beside a full colour chunk.
constexpr int32_t BRUN_PAYLOAD_LIMIT = 64000;

// A line's cost orders by bytes first and packets second. Packets per line
// stay below 2048, so one integer holds both.
constexpr int32_t COST_PER_BYTE = 2048;
static_assert(BRUN_LINE_MAX < COST_PER_BYTE);
constexpr int32_t RUN_COST = 2 * COST_PER_BYTE + 1;

// Packets of one line as signed pixel counts: positive for a run, negative
// for a literal, in line order.
struct LinePlan {
    int16_t steps[BRUN_LINE_MAX];
    int32_t packets;
    int32_t bytes;  // the packet count byte included
};

// cost[i] is the least cost of any packet sequence covering pixels 0..i-1.
// Shortening the last packet of a sequence never raises its cost, so cost
// never falls as i grows. The cheapest run ending at i therefore starts as
// far back as the run of equal pixels and the 127 limit allow; the cheapest
// literal ending at i starts at the j within 128 pixels that minimises
// cost[j] - j * COST_PER_BYTE, kept in a sliding-window minimum queue.
void plan_line(const uint8_t* line, int32_t width, LinePlan* plan) {
    int32_t cost[BRUN_LINE_MAX + 1];
    int16_t last_step[BRUN_LINE_MAX + 1];
    int32_t queue[BRUN_LINE_MAX + 1];
    int32_t queue_head = 0;
    int32_t queue_tail = 0;
    int32_t run_start = 0;

    cost[0] = 0;
    for (int32_t i = 1; i <= width; ++i) {
        if (i >= 2 && line[i - 1] != line[i - 2]) run_start = i - 1;

        const int32_t newest = i - 1;
        const int32_t newest_value = cost[newest] - newest * COST_PER_BYTE;
        while (queue_tail > queue_head &&
               cost[queue[queue_tail - 1]] - queue[queue_tail - 1] * COST_PER_BYTE >= newest_value)
            --queue_tail;
        queue[queue_tail++] = newest;
        if (queue[queue_head] < i - LITERAL_MAX) ++queue_head;

        const int32_t literal_start = queue[queue_head];
        const int32_t literal_cost = cost[literal_start] + (1 + i - literal_start) * COST_PER_BYTE + 1;
        const int32_t run_from = i - RUN_MAX > run_start ? i - RUN_MAX : run_start;
        const int32_t run_cost = cost[run_from] + RUN_COST;
        if (run_cost <= literal_cost) {
            cost[i] = run_cost;
            last_step[i] = static_cast<int16_t>(i - run_from);
        } else {
            cost[i] = literal_cost;
            last_step[i] = static_cast<int16_t>(literal_start - i);
        }
    }

    plan->packets = cost[width] % COST_PER_BYTE;
    plan->bytes = cost[width] / COST_PER_BYTE + 1;
    int32_t index = plan->packets;
    for (int32_t i = width; i > 0;) {
        const int16_t step = last_step[i];
        plan->steps[--index] = step;
        i -= step > 0 ? step : -step;
    }
}

uint8_t* write_line(const uint8_t* line, const LinePlan& plan, uint8_t* out) {
    *out++ = static_cast<uint8_t>(plan.packets);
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

uint8_t* pack_brun(const uint8_t* pixels, const uint8_t*, uint8_t* payload, int16_t width, int16_t height) {
    if (width <= 0 || width > BRUN_LINE_MAX || height <= 0) return nullptr;
    LinePlan plan;
    uint8_t* out = payload;
    int32_t payload_bytes = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* line = pixels + static_cast<int32_t>(width) * y;
        plan_line(line, width, &plan);
        // Only lines wider than about 500 pixels can need more packets than
        // the count byte holds; such an image is left to the raw fallback.
        if (plan.packets > PACKETS_PER_LINE_MAX) return nullptr;
        payload_bytes += plan.bytes;
        if (payload_bytes > BRUN_PAYLOAD_LIMIT) return nullptr;
        out = write_line(line, plan, out);
    }
    return pad_to_even(out);
}
