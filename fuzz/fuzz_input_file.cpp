// SPDX-License-Identifier: MIT
#include "fuzz/fuzz_input_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// Copies the input into a memory file whose path can be opened only until fuzz_input_file_close
// closes the descriptor.
FuzzInputFile fuzz_input_file(const uint8_t* data, size_t size) {
    FuzzInputFile file{};
    file.descriptor = memfd_create("fuzz-input", MFD_CLOEXEC);
    if (file.descriptor < 0) std::abort();
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = write(file.descriptor, data + done, size - done);
        if (wrote <= 0) std::abort();
        done += static_cast<size_t>(wrote);
    }
    // Opening this path starts at offset 0, though the descriptor itself now stands at the end.
    std::snprintf(file.path, sizeof file.path, "/proc/self/fd/%d", file.descriptor);
    return file;
}

void fuzz_input_file_close(FuzzInputFile& file) {
    if (file.descriptor >= 0) close(file.descriptor);
    // A second close then does nothing, even if the number was reused.
    file.descriptor = -1;
}
