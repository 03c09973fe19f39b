// SPDX-License-Identifier: MIT
#include "pcsvc/temporary_stem.h"

#include <cstdint>
#include <cstdio>

bool temporary_stem_hashed(const char* file, size_t file_bytes, size_t other_bytes,
                           char hash[TEMPORARY_STEM_HASH_BYTES]) {
    // A sum of exactly 255 still fits: 250 + 5 returns false, 251 + 5 hashes.
    if (file_bytes + other_bytes <= FILE_NAME_MAX_BYTES) return false;
    uint64_t value = 0xcbf29ce484222325u;
    // Going through unsigned char gives the same hash whether char is signed or not.
    for (size_t i = 0; i < file_bytes; ++i)
        value = (value ^ static_cast<unsigned char>(file[i])) * 0x100000001b3u;
    // Zero padding keeps small values at 16 digits too.
    std::snprintf(hash, TEMPORARY_STEM_HASH_BYTES, "%016llx", static_cast<unsigned long long>(value));
    return true;
}
