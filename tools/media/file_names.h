// What a file's name says about it.
#pragma once
#include <string>

// The name's extension in lower case with its dot (".gif"), or "" when the
// last part of the name has none.
std::string file_extension(const std::string& path);
