// SPDX-License-Identifier: MIT
// A fuzz input as a file that the code under test opens by name: an
// anonymous in-memory file, named through /proc/self/fd.
#pragma once
#include <cstddef>
#include <cstdint>

struct FuzzInputFile {
    int descriptor;  // -1 when the file could not be made
    char path[40];
};

// Aborts when the file cannot be made or filled: the run would test nothing.
FuzzInputFile fuzz_input_file(const uint8_t* data, size_t size);
void fuzz_input_file_close(FuzzInputFile& file);
