// SPDX-License-Identifier: MIT
// Whether an output name leads to one of the inputs, so that no command
// writes over what it reads.
#pragma once
#include <string>
#include <vector>

// True when both names lead to one existing file: the same device and
// inode, whatever links or spellings lead there.
bool same_file(const std::string& a, const std::string& b);

// The message for an output that would replace one of `inputs`, or "" when
// it would not.
std::string output_replaces_input(const std::string& output, const std::vector<std::string>& inputs);
