// SPDX-License-Identifier: MIT
// Text as a JSON string literal, quotes and escapes included. Text that is
// valid UTF-8 is written as it is; each byte that does not belong to a valid
// UTF-8 sequence is written as the lone surrogate \udc80..\udcff, the form
// Python's "surrogateescape" gives such bytes, so a reader can get the bytes back.
#pragma once
#include <string>

std::string json_text(const std::string& text);
