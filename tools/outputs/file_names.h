// SPDX-License-Identifier: MIT
// What a file's name says about it.
#pragma once
#include <string>

// The name's extension in lower case with its dot (".gif"), or "" when the
// last part of the name has none.
std::string file_extension(const std::string& path);

// Whether an output name is "-", which stands for standard output.
bool names_standard_output(const std::string& name);
// Why standard output cannot take a file's bytes now (it is a terminal, where
// they would only garble the screen), or "" when it can.
std::string standard_output_refusal();
