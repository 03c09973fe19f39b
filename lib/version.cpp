// SPDX-License-Identifier: MIT
#include "trelk/trelk.h"

// Packs the version into one number: 1.2.3 would give 10203.
extern "C" int trelk_version(void) {
    return TRELK_VERSION_MAJOR * 10000 + TRELK_VERSION_MINOR * 100 + TRELK_VERSION_PATCH;
}
