// SPDX-License-Identifier: MIT
#include "tools/outputs/file_names.h"

#include <unistd.h>

#include <cctype>

// Judges names by their text alone, and asks the system only whether standard output is a
// terminal.
std::string file_extension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A leading dot makes a hidden name, not an extension.
    const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    // In "a.b/c" the dot at 1 lies before name_start 4, so a folder's dot gives no extension.
    if (dot == std::string::npos || dot <= name_start) return "";
    std::string extension = path.substr(dot);
    // tolower is undefined for negative values, which a plain char may hold.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool names_standard_output(const std::string& name) {
    return name == "-";
}

std::string standard_output_refusal() {
    if (!isatty(STDOUT_FILENO)) return "";
    return "-: standard output is a terminal; send it to a file or a pipe";
}
