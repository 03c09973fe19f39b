// SPDX-License-Identifier: MIT
#include "tools/outputs/file_identity.h"

#include <sys/stat.h>

// Compares files by what stat finds behind each name, and turns the first input that an output
// would replace into a refusal message.
bool same_file(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    // A name that leads to nothing fails its stat, so an output not yet made matches no input.
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::string output_replaces_input(const std::string& output, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        if (same_file(output, input)) {
            if (output == input) return output + ": is an input; give the output another name";
            return output + ": is the input " + input + "; give the output another name";
        }
    }
    return "";
}
