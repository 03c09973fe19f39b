// Text as a JSON string literal, quotes and escapes included.
#pragma once
#include <string>

std::string json_text(const std::string& text);
