// SPDX-License-Identifier: MIT
// A caller's reader for the library's reader opens, over bytes in memory:
// it gives at most `piece` bytes a call, as a slow source would, and fails
// from `fail_at` on, as a broken one would.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

struct PieceReader {
    const std::vector<uint8_t>* bytes;
    size_t piece;
    uint64_t fail_at = UINT64_MAX;
    // A trelk_read_fn, with the reader as its user pointer.
    static int64_t read(void* user, uint64_t offset, void* buffer, size_t count) {
        auto* self = static_cast<PieceReader*>(user);
        if (offset >= self->fail_at) return -1;
        if (offset >= self->bytes->size()) return 0;
        const size_t n = std::min({count, self->piece, self->bytes->size() - static_cast<size_t>(offset)});
        std::memcpy(buffer, self->bytes->data() + offset, n);
        return static_cast<int64_t>(n);
    }
};
