// SPDX-License-Identifier: MIT
// JPEG files through libjpeg: photos and scans as frames, thumbnails out.
#pragma once
#include <cstdio>
#include <string>

#include "tools/media/picture.h"

// Reads a baseline or progressive JPEG, grey or colour (CMYK is refused),
// as 8-bit RGB. On failure `error` holds one line naming the file.
bool jpeg_read_picture(const std::string& path, Picture* picture, std::string* error);

// Writes the picture's RGB as a baseline JPEG of `quality` (1 to 100) to
// `file`; false with libjpeg's one-line reason.
bool jpeg_write_picture(std::FILE* file, const Picture& picture, int quality, std::string* error);
