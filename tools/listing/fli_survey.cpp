#include "tools/listing/fli_survey.h"

#include <cstdio>
#include <cstring>

#include "anim/fli_walk.h"
#include "anim/play.h"

namespace {

template <typename... Args>
void warn(FliSurvey* survey, const char* format, Args... args) {
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    survey->warnings.emplace_back(text);
}

// Walks the chunks of one record's body the way the decoder does.
void survey_chunks(FliSurvey* survey, SurveyRecord* record, const uint8_t* body, int32_t body_bytes) {
    auto count = static_cast<int16_t>(record->chunk_count);
    if (count <= 0) {
        if (body_bytes > 0) {
            warn(survey,
                 "record %d: chunk count %u applies no chunk, but the record has %d bytes of chunk data",
                 record->index, record->chunk_count, body_bytes);
        }
        return;
    }
    FliChunkWalk walk = fli_chunk_walk(record->chunk_count, body, body_bytes, FLI_CHUNK_SIZE_MASK);
    FliChunk chunk;
    for (int k = 1;; ++k) {
        const FliChunkStep step = fli_next_chunk(&walk, &chunk);
        if (step == FLI_CHUNK_DONE) break;
        if (step == FLI_CHUNK_NO_ROOM) {
            warn(survey, "record %d: %d chunks stated, but chunk %d would start past the end of the record",
                 record->index, count, k);
            return;
        }
        record->chunks.push_back({chunk.stored_size, chunk.type});
        if (chunk.stored_size != chunk.size) {
            warn(survey, "record %d, chunk %d: size %u, of which only the low 16 bits (%u) count",
                 record->index, k, chunk.stored_size, chunk.size);
        }
        if (fli_chunk_type_name(chunk.type)[0] == 'u') {
            warn(survey, "record %d, chunk %d: unknown type %u is passed over", record->index, k, chunk.type);
        }
        if (step == FLI_CHUNK_UNDERSIZED) {
            warn(survey, "record %d, chunk %d: size %u is below the 6 bytes of its own header", record->index,
                 k, chunk.size);
            return;
        }
        const int64_t room = int64_t{body_bytes} - chunk.offset;
        if (chunk.size > room) {
            warn(survey, "record %d, chunk %d: size %u points %lld bytes past the end of its record",
                 record->index, k, chunk.size, static_cast<long long>(chunk.size - room));
            return;
        }
    }
    if (walk.position < body_bytes) {
        warn(survey, "record %d: %lld bytes after the last chunk", record->index,
             static_cast<long long>(body_bytes - walk.position));
    }
}

}  // namespace

const char* fli_chunk_type_name(uint16_t type) {
    switch (type) {
        case FLI_COLOR:
            return "FLI_COLOR";
        case FLI_LC:
            return "FLI_LC";
        case FLI_BLACK:
            return "FLI_BLACK";
        case FLI_BRUN:
            return "FLI_BRUN";
        case FLI_COPY:
            return "FLI_COPY";
        default:
            return "unknown";
    }
}

FliSurvey fli_survey(const std::vector<uint8_t>& file) {
    FliSurvey survey{};
    std::memcpy(&survey.header, file.data(), sizeof survey.header);
    survey.file_bytes = static_cast<int32_t>(file.size());
    const FliHeader& header = survey.header;
    if (header.size != file.size()) {
        warn(&survey, "header size %u differs from the file length %d", header.size, survey.file_bytes);
    }

    int32_t position = FLI_HEADER_BYTES;
    while (survey.file_bytes - position >= FRAME_HEADER_BYTES) {
        const uint8_t* p = file.data() + position;
        FrameHeader header_bytes;
        std::memcpy(&header_bytes, p, sizeof header_bytes);
        SurveyRecord record{static_cast<int32_t>(survey.records.size() + 1),
                            position,
                            header_bytes.size,
                            header_bytes.magic,
                            header_bytes.chunks,
                            {}};
        survey.records.push_back(record);
        SurveyRecord& last = survey.records.back();
        const FliRecordCheck check = fli_check_record(&header_bytes, FLI_FRAME_DATA_MAX);
        if (check == FLI_RECORD_BAD_MAGIC || check == FLI_RECORD_PREFIX) {
            warn(&survey, "record %d at offset %d: magic 0x%04X is not a frame's; reading stops here",
                 last.index, position, last.magic);
            position = survey.file_bytes;  // what follows is not records
            break;
        }
        if (check == FLI_RECORD_TOO_SHORT) {
            warn(&survey, "record %d at offset %d: size %u is below the 16 bytes of its own header",
                 last.index, position, last.size);
            position = survey.file_bytes;
            break;
        }
        if (check == FLI_RECORD_TOO_LONG) {
            warn(&survey,
                 "record %d: %u bytes of chunk data are more than one block of 65,535 holds; reading stops "
                 "here",
                 last.index, fli_record_data_bytes(&header_bytes));
            position = survey.file_bytes;
            break;
        }
        int64_t left = survey.file_bytes - position;
        if (last.size > left) {
            warn(&survey, "record %d at offset %d: size %u runs %lld bytes past the end of the file",
                 last.index, position, last.size, static_cast<long long>(last.size - left));
            position = survey.file_bytes;
            break;
        }
        survey_chunks(&survey, &last, p + FRAME_HEADER_BYTES,
                      static_cast<int32_t>(last.size) - FRAME_HEADER_BYTES);
        position += static_cast<int32_t>(last.size);
    }
    if (position < survey.file_bytes) {
        warn(&survey, "%d trailing bytes after the last record", survey.file_bytes - position);
    }

    auto records = static_cast<int32_t>(survey.records.size());
    int32_t expected = header.frames + 1;
    survey.ring_frame = records == expected;
    if (records < expected) {
        warn(&survey, "no ring frame: %d records for %u frames", records, header.frames);
    } else if (records > expected) {
        warn(&survey, "%d records after the ring frame", records - expected);
    }

    // The interval as the player holds it, in 32 bits; a negative one means
    // no wait at all. Players that hold it in 16 bits get speeds above 504
    // wrong.
    survey.interval_units = header.speed * CLOCK_UNITS_PER_SPEED;
    if (survey.interval_units < 0) {
        warn(&survey, "speed %d is negative: frames follow without waiting", header.speed);
    } else if (survey.interval_units > INT16_MAX) {
        warn(&survey,
             "speed %d gives %d clock units a frame, more than players that hold the interval in 16 bits can "
             "wait",
             header.speed, survey.interval_units);
    }
    survey.pass_units = int64_t{header.frames} * (survey.interval_units > 0 ? survey.interval_units : 0);
    return survey;
}
