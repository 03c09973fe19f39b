// JPEG files through libjpeg: photos and scans as frames.
#pragma once
#include <string>

#include "tools/media/picture.h"

// Reads a baseline or progressive JPEG, grey or colour (CMYK is refused),
// as 8-bit RGB. On failure `error` holds one line naming the file.
bool jpeg_read_picture(const std::string& path, Picture* picture, std::string* error);
