// SPDX-License-Identifier: MIT
// Whether an export's command line asks for a batch; flitool's main asks it
// too, since a batch takes its own signals.
#include <cstring>

#include "tools/commands/export_batch.h"

bool export_batch_wanted(int argc, char** argv) {
    // `--to EXT FILE -` is one export to standard output, in the format named.
    if (argc > 1 && std::strcmp(argv[argc - 1], "-") == 0) return false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--to") == 0 || std::strncmp(argv[i], "--to=", 5) == 0) return true;
    }
    return false;
}
