// The layout of an FLI file as it stands on disk: header, frame records and
// their chunks, with everything odd about it noted, for flitool info.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "anim/fli_format.h"

struct SurveyChunk {
    uint32_t size;  // as stored; the reader uses only the low 16 bits
    uint16_t type;
};

struct SurveyRecord {
    int32_t index;  // 1 for the first record
    int32_t offset;
    uint32_t size;
    uint16_t magic;
    uint16_t chunk_count;
    std::vector<SurveyChunk> chunks;  // those the decoder would reach
};

struct FliSurvey {
    FliHeader header;
    int32_t file_bytes;
    std::vector<SurveyRecord> records;
    bool ring_frame;         // frames + 1 records
    int32_t interval_units;  // speed x 65 as the player holds it
    int64_t pass_units;      // frames x the interval, 0 when frames follow without waiting
    std::vector<std::string> warnings;
};

// `file` is the whole file, header included; its header has been checked.
FliSurvey fli_survey(const std::vector<uint8_t>& file);
// "FLI_COLOR", ..., or "unknown" for types the decoder passes over.
const char* fli_chunk_type_name(uint16_t type);
