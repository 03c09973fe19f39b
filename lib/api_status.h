// SPDX-License-Identifier: MIT
// The library's own result codes as the public API gives them.
#pragma once
#include "anim/errors.h"

// TRELK_OK for any non-negative code; every failure of the readers and
// writers to the public code that says the same.
int api_status(ErrCode code);
