// SPDX-License-Identifier: MIT
// Test controls of the far heap.
#pragma once
#include <cstdint>

#include "pcsvc/block_ops.h"

// The next `successes` calls of far_alloc succeed, then every call fails
// until this is called with -1 (the default: never fail).
void far_alloc_fail_after(int32_t successes);
// Blocks obtained from far_alloc and not yet freed, for leak checks.
int32_t far_alloc_live_blocks();
