// The layout of a FLIC file as it stands on disk: header, frame records and
// their chunks, with everything odd about it noted, for flitool info. The
// walk follows the reader that takes the file: the classic reader for a
// 320 x 200 FLI, the general reader for an FLC or an FLI of another size.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "anim/fli_format.h"
#include "anim/flic_reader.h"

struct SurveyChunk {
    uint32_t size;  // as stored; in FLI files the readers use only the low 16 bits
    uint16_t type;
};

struct SurveyRecord {
    int32_t index;  // 1 for the first frame record; 0 for a prefix record
    int32_t offset;
    uint32_t size;
    uint16_t magic;
    uint16_t chunk_count;
    std::vector<SurveyChunk> chunks;  // those the decoder would reach; none for a prefix record
    bool prefix() const { return index == 0; }
};

// Which names the chunk types of a file go by.
enum class ChunkNaming : uint8_t {
    CLASSIC,      // the five types of the classic reader: FLI_COLOR, FLI_LC, ...
    GENERAL_FLI,  // those, and COLOR_256, DELTA_FLC and PSTAMP, which the general reader knows
    FLC,          // COLOR_256, DELTA_FLC, COLOR_64, DELTA_FLI, BLACK, BYTE_RUN, FLI_COPY, PSTAMP
    // Files of 15-, 16- or 24-bit pixels, FLI or FLC: the names of their
    // variant, and DTA_BRUN, DTA_COPY and DTA_LC, which only they hold.
    // Their chunk sizes are 32 bits either way.
    DEEP_FLI,
    DEEP_FLC,
};

struct FliSurvey {
    FliHeader header;
    FlcHeader flc_header;  // the same bytes as an FLC header
    FlicInfo info;         // the header as the reader takes it
    ChunkNaming naming;
    int32_t file_bytes;
    std::vector<SurveyRecord> records;  // frame and prefix records in file order
    int32_t frame_records;
    bool walk_stopped;  // at the last frame record, which the readers cannot read
    bool ring_frame;    // frames + 1 frame records
    // FLI timing: the interval as the player holds it, speed x 65 clock
    // units, and frames x the interval (0 when frames follow without waiting).
    int32_t interval_units;
    int64_t pass_units;
    // FLC timing, in milliseconds.
    int64_t pass_ms;
    double pass_seconds;
    std::vector<std::string> warnings;
};

// `file` is the whole file, header included; `info` is what the reader made
// of its header, and `classic` whether the classic reader takes the file.
FliSurvey fli_survey(const std::vector<uint8_t>& file, const FlicInfo& info, bool classic);
// The type's name as files of that naming call it, or null for a type the
// decoder passes over without knowing it.
const char* fli_chunk_type_name(uint16_t type, ChunkNaming naming);
