// Reads a whole input file into memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// False with a one-line reason when the file cannot be read whole.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
