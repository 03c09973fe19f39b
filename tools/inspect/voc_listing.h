// A voice file's header and blocks as flitool voc lists them: one line per
// block, or one JSON object.
#pragma once
#include <cstdint>
#include <vector>

#include "voc/voc_info.h"

void voc_listing_print_text(const char* path, const std::vector<uint8_t>& file, const VocInfo& info);
void voc_listing_print_json(const char* path, const std::vector<uint8_t>& file, const VocInfo& info);
