// SPDX-License-Identifier: MIT
// A voice file's header and blocks as flitool voc lists them: one line per
// block, or one JSON object.
#pragma once
#include <cstddef>

#include "voc/voc_info.h"

void voc_listing_print_text(const char* path, size_t file_bytes, const VocInfo& info);
void voc_listing_print_json(const char* path, size_t file_bytes, const VocInfo& info);
