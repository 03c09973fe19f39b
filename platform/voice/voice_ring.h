// SPDX-License-Identifier: MIT
// Single-producer single-consumer ring without locks: the decoding thread
// fills it, the audio callback empties it.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>

template <typename T, size_t CAPACITY>
struct VoiceRing {
    static_assert((CAPACITY & (CAPACITY - 1)) == 0, "capacity must be a power of two");
    T slots[CAPACITY];
    std::atomic<size_t> head{0};  // next to take, moved by the consumer
    std::atomic<size_t> tail{0};  // next to fill, moved by the producer

    // Only while neither side is using the ring.
    void reset() {
        head.store(0, std::memory_order_relaxed);
        tail.store(0, std::memory_order_release);
    }
    size_t filled() const {
        return tail.load(std::memory_order_acquire) - head.load(std::memory_order_acquire);
    }

    // Items pushed since the last reset.
    size_t pushed() const { return tail.load(std::memory_order_acquire); }

    size_t push(const T* items, size_t count) {
        const size_t t = tail.load(std::memory_order_relaxed);
        const size_t n = std::min(count, CAPACITY - (t - head.load(std::memory_order_acquire)));
        for (size_t i = 0; i < n; ++i) slots[(t + i) & (CAPACITY - 1)] = items[i];
        tail.store(t + n, std::memory_order_release);
        return n;
    }
    // The consumer's view of the oldest item; only when filled() > 0.
    const T& front() const { return slots[head.load(std::memory_order_relaxed) & (CAPACITY - 1)]; }
    size_t pop(T* items, size_t count) {
        const size_t h = head.load(std::memory_order_relaxed);
        const size_t n = std::min(count, tail.load(std::memory_order_acquire) - h);
        for (size_t i = 0; i < n; ++i) items[i] = slots[(h + i) & (CAPACITY - 1)];
        head.store(h + n, std::memory_order_release);
        return n;
    }
};
