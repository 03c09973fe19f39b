// SPDX-License-Identifier: MIT
// Files written beside their target under a hidden name of their own take
// that name from the target's: the target's file name itself where it fits,
// else a hash of it, so that a name as long as the file system takes can
// still be written beside.
#pragma once
#include <cstddef>

// The longest file name Linux file systems take.
constexpr size_t FILE_NAME_MAX_BYTES = 255;
// 16 hex digits and the terminating zero.
constexpr size_t TEMPORARY_STEM_HASH_BYTES = 17;

// True, with 16 hex digits of the FNV-1a hash of `file` (`file_bytes` long)
// in `hash`, when `file` and `other_bytes` more would not fit in one file
// name; false, with `hash` untouched, when `file` itself can stand there.
// The hash keeps two long names in one folder apart.
bool temporary_stem_hashed(const char* file, size_t file_bytes, size_t other_bytes,
                           char hash[TEMPORARY_STEM_HASH_BYTES]);
