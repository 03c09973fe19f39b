/*
 * Loads a file into a byte vector, replacing what the vector held, and turns a failure to open
 * into a short reason.
 */
#include "tools/media/whole_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::error_code code;
    // Checked first because some hosts let a directory be opened for reading. The error code
    // overload does not throw; a missing path is reported by the open below.
    if (std::filesystem::is_directory(path, code)) {
        error = "is a directory";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
        error = "read failed";
        return false;
    }
    return true;
}
