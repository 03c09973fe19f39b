// SPDX-License-Identifier: MIT
// Numbers on a command line: each is the whole argument, within its range,
// or the reader says false and the command says which option took it.
#pragma once
#include <cstdint>
#include <string>

// A whole number in [low, high].
bool command_whole(const std::string& text, long low, long high, long* value);
// A number in [low, high].
bool command_decimal(const std::string& text, double low, double high, double* value);
// A number above 0 and at most `high`.
bool command_above_zero(const std::string& text, double high, double* value);
// WIDTHxHEIGHT (x or X), each side a whole number from 1 to `side_max`.
bool command_size(const std::string& text, long side_max, int32_t* width, int32_t* height);
