#include <atomic>
#include <chrono>
#include <thread>

#include "pcsvc/video_timer.h"
#include "platform/clock/emulated_time.h"

namespace {

using HostClock = std::chrono::steady_clock;

std::atomic<bool> virtual_active{false};
std::atomic<int64_t> virtual_cycles{0};
std::atomic<int32_t> virtual_step_units{0};
void (*read_hook)() = nullptr;

// A host sleep may overrun by some tens of microseconds, so sleeping stops
// this far before a target and the rest is polled.
constexpr int64_t SLEEP_MARGIN_NS = 150'000;
constexpr int64_t YIELD_SLEEP_MAX_NS = 1'000'000;

int64_t host_ns_since_start() {
    static const HostClock::time_point origin = HostClock::now();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(HostClock::now() - origin).count();
}

// Split into whole seconds and the rest so that the product cannot overflow.
int64_t ns_to_cycles(int64_t ns) {
    constexpr int64_t NS_PER_S = 1'000'000'000;
    return ns / NS_PER_S * TIMER_HZ + ns % NS_PER_S * TIMER_HZ / NS_PER_S;
}

int64_t cycles_to_ns(int64_t cycles) {
    constexpr int64_t NS_PER_S = 1'000'000'000;
    return cycles / TIMER_HZ * NS_PER_S + cycles % TIMER_HZ * NS_PER_S / TIMER_HZ;
}

int32_t cycles_to_units(int64_t cycles) {
    const int64_t units = cycles / CYCLES_PER_CLOCK_UNIT;
    // About 5.3 days of playing reach the top of the 32-bit value; the clock
    // then stays there rather than wrap to a negative reading.
    return units > INT32_MAX ? INT32_MAX : static_cast<int32_t>(units);
}

}  // namespace

int64_t clock_cycles_now() {
    if (virtual_active.load(std::memory_order_relaxed)) return virtual_cycles.load(std::memory_order_relaxed);
    return ns_to_cycles(host_ns_since_start());
}

void clock_wait_until(int64_t cycles) {
    if (virtual_active.load(std::memory_order_relaxed)) {
        int64_t now = virtual_cycles.load(std::memory_order_relaxed);
        while (now < cycles && !virtual_cycles.compare_exchange_weak(now, cycles)) {
        }
        return;
    }
    const int64_t target_ns = cycles_to_ns(cycles) + 1;
    for (;;) {
        const int64_t left_ns = target_ns - host_ns_since_start();
        if (left_ns <= 0) return;
        if (left_ns > SLEEP_MARGIN_NS) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(left_ns - SLEEP_MARGIN_NS));
        }
    }
}

void clock_set_read_hook(void (*hook)()) {
    read_hook = hook;
}

void clock_use_virtual(int32_t start_units) {
    virtual_cycles.store(int64_t{start_units < 0 ? 0 : start_units} * CYCLES_PER_CLOCK_UNIT);
    virtual_step_units.store(0);
    virtual_active.store(true);
}

void clock_use_real() {
    virtual_active.store(false);
}

bool clock_is_virtual() {
    return virtual_active.load();
}

void clock_virtual_advance(int32_t units) {
    if (units > 0) virtual_cycles.fetch_add(int64_t{units} * CYCLES_PER_CLOCK_UNIT);
}

void clock_virtual_set_step(int32_t units_per_read) {
    virtual_step_units.store(units_per_read < 0 ? 0 : units_per_read);
}

// The BIOS clock needs no preparation.
void clock_start() {}

int32_t clock_read() {
    if (read_hook != nullptr) read_hook();
    const int32_t value = cycles_to_units(clock_cycles_now());
    if (virtual_active.load(std::memory_order_relaxed)) clock_virtual_advance(virtual_step_units.load());
    return value;
}

void clock_yield(int32_t units_left) {
    if (virtual_active.load(std::memory_order_relaxed)) return;
    // The reading that gave units_left may have been taken late in its unit,
    // so only units_left - 1 whole units are sure to remain.
    if (units_left <= 1) return;
    const int64_t sure_left_ns = cycles_to_ns(int64_t{units_left - 1} * CYCLES_PER_CLOCK_UNIT);
    if (sure_left_ns <= SLEEP_MARGIN_NS) return;
    const int64_t sleep_ns = sure_left_ns - SLEEP_MARGIN_NS;
    std::this_thread::sleep_for(
        std::chrono::nanoseconds(sleep_ns < YIELD_SLEEP_MAX_NS ? sleep_ns : YIELD_SLEEP_MAX_NS));
}
