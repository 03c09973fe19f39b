// SPDX-License-Identifier: MIT
// Far heap: blocks of up to 65,535 bytes from the C heap, whose blocks are
// aligned for any object and so always start at an even address.
#include <atomic>
#include <cstdlib>

#include "pcsvc/block_ops_testing.h"

namespace {

// Calls left before far_alloc starts failing; negative means never.
std::atomic<int32_t> successes_left{-1};
std::atomic<int32_t> live_blocks{0};

bool may_allocate() {
    int32_t left = successes_left.load();
    while (left >= 0) {
        if (left == 0) return false;
        if (successes_left.compare_exchange_weak(left, left - 1)) return true;
    }
    return true;
}

}  // namespace

void* far_alloc(uint16_t size_bytes) {
    if (!may_allocate()) return nullptr;
    // A request of 0 bytes still gets a block of its own, distinct from null.
    void* block = std::malloc(size_bytes == 0 ? 1 : size_bytes);
    if (block != nullptr) live_blocks.fetch_add(1);
    return block;
}

void far_free(void* block) {
    if (block == nullptr) return;
    std::free(block);
    live_blocks.fetch_sub(1);
}

void far_alloc_fail_after(int32_t successes) {
    successes_left.store(successes < 0 ? -1 : successes);
}

int32_t far_alloc_live_blocks() {
    return live_blocks.load();
}
