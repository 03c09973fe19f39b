// SPDX-License-Identifier: MIT
// Test readings of the file services.
#pragma once
#include <cstdint>

#include "pcsvc/file_services.h"

// The pieces that the latest file_read or file_write of this thread
// handed to the host, in order: where each began in the caller's buffer and
// how many bytes it asked for. Only the first FILE_PIECE_LOG_MAX are kept;
// `pieces` counts them all.
constexpr int32_t FILE_PIECE_LOG_MAX = 16;
struct FilePiece {
    int32_t buffer_offset;
    int32_t size_bytes;
};
struct FilePieceLog {
    int32_t pieces;
    FilePiece piece[FILE_PIECE_LOG_MAX];
};
const FilePieceLog& file_last_transfer();
