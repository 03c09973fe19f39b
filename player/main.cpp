// SPDX-License-Identifier: MIT
#include "player/run_sequence.h"

// Hands the command line to trelk_run, whose result becomes the exit status.
int main(int argc, char** argv) {
    return trelk_run(argc, argv);
}
