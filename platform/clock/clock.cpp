// SPDX-License-Identifier: MIT
#include "platform/clock/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock/clock_testing.h"

namespace {

using HostClock = std::chrono::steady_clock;
constexpr int64_t NS_PER_S = 1'000'000'000;

// The whole state of the clock. Only the main flow reads and drives it; the
// virtual time base is atomic because tests may drive it from a thread of
// their own.
struct ClockState {
    std::atomic<int64_t> origin_ns{0};  // host time of cycle 0; 0 until the first reading
    std::atomic<bool> virtual_active{false};
    std::atomic<int64_t> virtual_cycles{0};
    std::atomic<int32_t> virtual_step_units{0};
    std::atomic<int32_t> latest_reading{0};
};
ClockState clock_state;

int64_t origin_ns() {
    int64_t origin = clock_state.origin_ns.load();
    if (origin != 0) return origin;
    const int64_t now = clock_host_ns_now();
    // The first to get here sets the origin; anyone racing it takes that one.
    return clock_state.origin_ns.compare_exchange_strong(origin, now) ? now : origin;
}

// Split into whole seconds and the rest so that the products cannot overflow.
int64_t ns_to_cycles(int64_t ns) {
    return ns / NS_PER_S * TIMER_HZ + ns % NS_PER_S * TIMER_HZ / NS_PER_S;
}

// Rounded up, so that a host sleep until the result never ends before `cycles`.
int64_t cycles_to_ns(int64_t cycles) {
    return cycles / TIMER_HZ * NS_PER_S + (cycles % TIMER_HZ * NS_PER_S + TIMER_HZ - 1) / TIMER_HZ;
}

int32_t cycles_to_units(int64_t cycles) {
    const int64_t units = cycles / CYCLES_PER_CLOCK_UNIT;
    // About 5.3 days of playing reach the top of the 32-bit value; the clock
    // then stays there rather than wrap to a negative reading.
    return units > INT32_MAX ? INT32_MAX : static_cast<int32_t>(units);
}

}  // namespace

int64_t clock_host_ns_now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(HostClock::now().time_since_epoch()).count();
}

int64_t clock_host_ns_at(int64_t cycles) {
    return origin_ns() + cycles_to_ns(cycles);
}

int64_t clock_cycles_now() {
    if (clock_state.virtual_active.load()) return clock_state.virtual_cycles.load();
    const int64_t since_origin = clock_host_ns_now() - origin_ns();
    return since_origin < 0 ? 0 : ns_to_cycles(since_origin);
}

int32_t clock_take_reading() {
    const int32_t value = cycles_to_units(clock_cycles_now());
    clock_state.latest_reading.store(value);
    if (clock_state.virtual_active.load()) clock_virtual_advance(clock_state.virtual_step_units.load());
    return value;
}

int32_t clock_latest_reading() {
    return clock_state.latest_reading.load();
}

void clock_wait_until(int64_t cycles) {
    if (clock_state.virtual_active.load()) {
        int64_t now = clock_state.virtual_cycles.load();
        while (now < cycles && !clock_state.virtual_cycles.compare_exchange_weak(now, cycles)) {
        }
        return;
    }
    const int64_t target_ns = clock_host_ns_at(cycles);
    // A sleep may end early on a signal; the time is checked after each.
    for (int64_t left_ns = target_ns - clock_host_ns_now(); left_ns > 0;
         left_ns = target_ns - clock_host_ns_now()) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(left_ns));
    }
}

void clock_reset() {
    clock_state.virtual_active.store(false);
    clock_state.virtual_cycles.store(0);
    clock_state.virtual_step_units.store(0);
    clock_state.latest_reading.store(0);
    clock_state.origin_ns.store(0);
}

void clock_use_virtual(int32_t start_units) {
    clock_state.virtual_cycles.store(int64_t{start_units < 0 ? 0 : start_units} * CYCLES_PER_CLOCK_UNIT);
    clock_state.virtual_step_units.store(0);
    clock_state.virtual_active.store(true);
}

void clock_use_real() {
    clock_state.virtual_active.store(false);
}

bool clock_is_virtual() {
    return clock_state.virtual_active.load();
}

void clock_virtual_advance(int32_t units) {
    if (units > 0) clock_state.virtual_cycles.fetch_add(int64_t{units} * CYCLES_PER_CLOCK_UNIT);
}

void clock_virtual_set_step(int32_t units_per_read) {
    clock_state.virtual_step_units.store(units_per_read < 0 ? 0 : units_per_read);
}
