// SPDX-License-Identifier: MIT
// The layout of a FLIC file as it stands on disk: header, frame records and
// their chunks, with everything odd about it noted, for flitool info. The
// walk follows the reader that takes the file: the classic reader for a
// 320 x 200 FLI, the general reader for an FLC or an FLI of another size.
#pragma once
#include <cstdint>
#include <functional>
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
    int32_t frame_records;
    int32_t frame2_record_offset;  // where frame record 2 starts; -1 without one
    bool walk_stopped;             // at the last frame record, which the readers cannot read
    bool ring_frame;               // frames + 1 frame records
    // FLI timing: the interval as the player holds it, speed x 65 clock
    // units, and frames x the interval (0 when frames follow without waiting).
    int32_t interval_units;
    int64_t pass_units;
    // FLC timing, in milliseconds.
    int64_t pass_ms;
    double pass_seconds;
    std::vector<std::string> warnings;
};

// Reads `bytes` bytes of the file from `offset` into `into`; false when they
// cannot all be read.
using SurveyRead = std::function<bool(int64_t offset, uint32_t bytes, uint8_t* into)>;
// Called once the header is read, before any record; then with each frame
// and prefix record in file order, its chunks walked. A record is only lent
// for the call: nothing is kept, so the walk holds no more than one record
// however many frames the file has.
struct SurveyListing {
    std::function<void(const FliSurvey& survey)> header;
    std::function<void(const FliSurvey& survey, const SurveyRecord& record)> record;
    // False for a first look at the records alone: their chunks are neither
    // read nor walked, nor warned about.
    bool chunks = true;
};

// Walks a file of `file_bytes` bytes, header included, read through `read`;
// `info` is what the reader made of its header, and `classic` whether the
// classic reader takes the file. The survey comes back complete once the
// last record has been listed. False when the file cannot be read as long
// as it is (cut short meanwhile).
bool fli_survey(int32_t file_bytes, const SurveyRead& read, const FlicInfo& info, bool classic,
                const SurveyListing& listing, FliSurvey* survey);
// The type's name as files of that naming call it, or null for a type the
// decoder passes over without knowing it.
const char* fli_chunk_type_name(uint16_t type, ChunkNaming naming);
