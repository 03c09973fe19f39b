// SPDX-License-Identifier: MIT
#include "tools/listing/fli_survey.h"

#include <cstdio>
#include <cstring>

#include "anim/fli_walk.h"
#include "pcsvc/clock_units.h"

namespace {

// One walk over the file: the survey being made, the listing it goes to and
// the one record on hand, whose buffers are used again for each record.
struct SurveyWalk {
    FliSurvey* survey;
    // Both references belong to the caller of fli_survey and are used only while that call runs.
    const SurveyRead& read;
    const SurveyListing& listing;
    SurveyRecord record{};
    std::vector<uint8_t> body;
    // Tells a failed read from a file that merely ends or is damaged: damage becomes a warning, a
    // failed read makes the whole survey fail.
    bool read_failed = false;

    // The first failure sticks: later calls return false without reading again.
    bool read_at(int64_t offset, uint32_t bytes, uint8_t* into) {
        // A record with no body has no buffer to read into: nothing is asked.
        if (bytes == 0) return !read_failed;
        read_failed = read_failed || !read(offset, bytes, into);
        return !read_failed;
    }
    // The record callback is optional. The record it gets is refilled for the next one, so a
    // listing that wants to keep the contents must copy them during the call.
    void list() {
        if (listing.record) listing.record(*survey, record);
    }
};

template <typename... Args>
void warn(FliSurvey* survey, const char* format, Args... args) {
    char text[256];
    // Text beyond 255 characters is cut off. The arguments go to a printf format unchecked by the
    // template, so 64-bit values must be cast to match, as the callers do with long long.
    std::snprintf(text, sizeof text, format, args...);
    survey->warnings.emplace_back(text);
}

// A colour chunk whose packets need more bytes than its size gives them: a
// writer that got the chunk's size wrong. Readers differ in what they make of
// the colours past the end (the classic reader reads on into what follows).
void warn_color_overrun(FliSurvey* survey, const SurveyRecord& record, int k, const FliChunk& chunk) {
    FliColorWalk walk = fli_color_walk(chunk.payload, chunk.payload_bytes);
    FliColorPacket packet;
    // Only the position after the last packet is wanted, so the packets themselves are dropped.
    while (fli_next_color_packet(&walk, &packet)) {
    }
    // The stated size includes the chunk's own header of 6 bytes: a size of 10 leaves 4 for
    // packets, and a walk that ends at position 7 is reported as 3 bytes over.
    const int64_t payload_size = int64_t{chunk.size} - CHUNK_HEADER_BYTES;
    if (walk.position > payload_size) {
        warn(survey, "record %d, chunk %d: its colour packets run %lld bytes past the end of the chunk",
             record.index, k, static_cast<long long>(walk.position - payload_size));
    }
}

// Walks the chunks of one record's body the way the decoder does.
void survey_chunks(FliSurvey* survey, SurveyRecord* record, const uint8_t* body, int32_t body_bytes) {
    // The count is taken as signed 16 bits, so a stored 40000 is negative and, like 0, applies no
    // chunk. The warning below prints the count as stored.
    auto count = static_cast<int16_t>(record->chunk_count);
    if (count <= 0) {
        if (body_bytes > 0) {
            warn(survey,
                 "record %d: chunk count %u applies no chunk, but the record has %d bytes of chunk data",
                 record->index, record->chunk_count, body_bytes);
        }
        return;
    }
    const bool sizes_32bit = survey->naming == ChunkNaming::FLC || survey->naming == ChunkNaming::DEEP_FLI ||
                             survey->naming == ChunkNaming::DEEP_FLC;
    // Outside FLC and deep files only the low 16 bits of a chunk size count: a stored 0x00010020
    // is walked as 32 bytes, and the difference is reported below.
    const uint32_t size_mask = sizes_32bit ? UINT32_MAX : FLI_CHUNK_SIZE_MASK;
    FliChunkWalk walk = fli_chunk_walk(record->chunk_count, body, body_bytes, size_mask);
    FliChunk chunk;
    for (int k = 1;; ++k) {
        const FliChunkStep step = fli_next_chunk(&walk, &chunk);
        if (step == FLI_CHUNK_DONE) break;
        // The record is used up before the stated count is reached. Returning here skips the check
        // for leftover bytes, which has meaning only when every stated chunk was walked.
        if (step == FLI_CHUNK_NO_ROOM) {
            warn(survey, "record %d: %d chunks stated, but chunk %d would start past the end of the record",
                 record->index, count, k);
            return;
        }
        // Noted before the checks that follow, so a chunk that ends the walk still shows up in the
        // listing, with its size as stored.
        record->chunks.push_back({chunk.stored_size, chunk.type});
        if (chunk.stored_size != chunk.size) {
            warn(survey, "record %d, chunk %d: size %u, of which only the low 16 bits (%u) count",
                 record->index, k, chunk.stored_size, chunk.size);
        }
        // An unknown type is no reason to stop, since its size still leads to the next chunk.
        if (fli_chunk_type_name(chunk.type, survey->naming) == nullptr) {
            warn(survey, "record %d, chunk %d: unknown type %u is passed over", record->index, k, chunk.type);
        }
        // A size smaller than the header gives no usable place for the next chunk, so the walk of
        // this record ends.
        if (step == FLI_CHUNK_UNDERSIZED) {
            warn(survey, "record %d, chunk %d: size %u is below the 6 bytes of its own header", record->index,
                 k, chunk.size);
            return;
        }
        // Room is counted from the start of the chunk, header included. In a body of 100 bytes, a
        // chunk at offset 80 with size 30 has room 20 and points 10 bytes past the end. The 64-bit
        // type keeps the comparison with an unsigned size correct.
        const int64_t room = int64_t{body_bytes} - chunk.offset;
        if (chunk.size > room) {
            warn(survey, "record %d, chunk %d: size %u points %lld bytes past the end of its record",
                 record->index, k, chunk.size, static_cast<long long>(chunk.size - room));
            return;
        }
        // Comes after the size checks, so the stated payload is known to lie inside the body.
        if (chunk.type == FLI_COLOR || chunk.type == FLC_COLOR_256)
            warn_color_overrun(survey, *record, k, chunk);
    }
    // Reached once all stated chunks fitted; what remains belongs to none of them.
    if (walk.position < body_bytes) {
        warn(survey, "record %d: %lld bytes after the last chunk", record->index,
             static_cast<long long>(body_bytes - walk.position));
    }
}

// Lists the prefix records between the header and a frame 1 that the
// header's frame-1 offset places further on; the reader jumps over them.
void survey_before_frame1(SurveyWalk* walk) {
    FliSurvey* survey = walk->survey;
    const int64_t frame1 = survey->info.frame1_offset;
    // With frame 1 directly after the header, neither the loop nor the warning at the end has
    // anything to do.
    int64_t position = FLI_HEADER_BYTES;
    while (frame1 - position >= FRAME_HEADER_BYTES) {
        FrameHeader header;
        if (!walk->read_at(position, sizeof header, reinterpret_cast<uint8_t*>(&header))) return;
        // Stops at the first record that is not a prefix or that would reach into frame 1; the
        // bytes from there on are reported together below.
        if (fli_check_record(&header, UINT32_MAX) != FLI_RECORD_PREFIX || header.size > frame1 - position)
            break;
        // Index 0 marks a record that is not a frame. Its chunk count is shown as stored, but its
        // chunks are not walked, so the list stays empty.
        walk->record.index = 0, walk->record.offset = static_cast<int32_t>(position);
        walk->record.size = header.size, walk->record.magic = header.magic;
        walk->record.chunk_count = header.chunks;
        walk->record.chunks.clear();
        walk->list();
        position += header.size;
    }
    if (position < frame1) {
        warn(survey, "%lld bytes before frame 1 at offset %lld are passed over",
             static_cast<long long>(frame1 - position), static_cast<long long>(frame1));
    }
}

// The record's chunk data into the walk's buffer, then its chunks walked.
void survey_body(SurveyWalk* walk, int64_t position, int32_t body_bytes) {
    // The buffer only grows and may still hold the tail of a larger record, which is why
    // body_bytes and not the buffer's size bounds the walk.
    if (walk->body.size() < static_cast<size_t>(body_bytes))
        walk->body.resize(static_cast<size_t>(body_bytes));
    if (!walk->read_at(position + FRAME_HEADER_BYTES, static_cast<uint32_t>(body_bytes), walk->body.data()))
        return;
    survey_chunks(walk->survey, &walk->record, walk->body.data(), body_bytes);
}

// Walks the records from the first frame to the end of the file, listing
// each once its chunks are walked.
void survey_records(SurveyWalk* walk, bool classic) {
    FliSurvey* survey = walk->survey;
    const int64_t file_bytes = survey->file_bytes;
    survey_before_frame1(walk);
    // Read failures return without a warning here and below; fli_survey looks at read_failed and
    // returns false.
    if (walk->read_failed) return;
    int64_t position = survey->info.frame1_offset;
    // A record needs its whole header to be looked at; fewer bytes than that fall through to the
    // trailing-bytes warning.
    while (file_bytes - position >= FRAME_HEADER_BYTES) {
        FrameHeader header_bytes;
        if (!walk->read_at(position, sizeof header_bytes, reinterpret_cast<uint8_t*>(&header_bytes))) return;
        // The classic reader limits a record's chunk data to FLI_FRAME_DATA_MAX, the general one
        // takes any 32-bit size.
        const FliRecordCheck check =
            fli_check_record(&header_bytes, classic ? FLI_FRAME_DATA_MAX : UINT32_MAX);
        // The general reader passes over prefix records; the classic one
        // takes them for damage.
        const bool prefix = check == FLI_RECORD_PREFIX && !classic;
        SurveyRecord& last = walk->record;
        // Frames are numbered from 1 and prefix records get 0. A frame is counted before its size
        // and magic are judged, so a damaged last record is part of frame_records too.
        last.index = prefix ? 0 : survey->frame_records + 1;
        last.offset = static_cast<int32_t>(position);
        last.size = header_bytes.size, last.magic = header_bytes.magic,
        last.chunk_count = header_bytes.chunks;
        last.chunks.clear();
        if (!prefix) ++survey->frame_records;
        // Kept for survey_flc_offsets, which compares it with the offset stated in an FLC header.
        if (last.index == 2) survey->frame2_record_offset = last.offset;
        // Listed once walked, whichever way the walk leaves it.
        struct ListAtEnd {
            SurveyWalk* walk;
            // Runs at the end of each pass through the loop and on each return after this point,
            // so a damaged record is listed as well, after its warnings were added. A record whose
            // body could not be read is left out.
            ~ListAtEnd() {
                if (!walk->read_failed) walk->list();
            }
        } list_at_end{walk};
        // Without a frame's magic the size field can't be relied on to find the next record, so
        // the walk ends here.
        if (check == FLI_RECORD_BAD_MAGIC || (check == FLI_RECORD_PREFIX && classic)) {
            warn(survey, "record %d at offset %d: magic 0x%04X is not a frame's; reading stops here",
                 last.index, last.offset, last.magic);
            survey->walk_stopped = true;
            return;
        }
        if (check == FLI_RECORD_TOO_SHORT) {
            warn(survey, "record %d at offset %d: size %u is below the 16 bytes of its own header",
                 last.index, last.offset, last.size);
            survey->walk_stopped = true;
            return;
        }
        if (check == FLI_RECORD_TOO_LONG) {
            warn(survey,
                 "record %d: %u bytes of chunk data are more than one block of 65,535 holds; reading stops "
                 "here",
                 last.index, fli_record_data_bytes(&header_bytes));
            survey->walk_stopped = true;
            return;
        }
        const int64_t left = file_bytes - position;
        // The general reader takes a record that ends one byte after the
        // file, its last pad byte left out by the writer, as whole.
        const bool pad_missing = !classic && !prefix && last.size == left + 1;
        // With 100 bytes left, a size of 102 is 2 bytes past the end and stops the walk. A size of
        // 101 is let through for a frame in the general reader, but stops the classic one.
        if (last.size > left && !pad_missing) {
            warn(survey, "record %d at offset %d: size %u runs %lld bytes past the end of the file",
                 last.index, last.offset, last.size, static_cast<long long>(last.size - left));
            survey->walk_stopped = true;
            return;
        }
        // Nothing can follow this record, so the walk ends, but walk_stopped stays false because
        // the file counts as read to its end. Only the bytes present are read for the body.
        if (pad_missing) {
            warn(survey, "record %d: the file ends one byte short of it, which is read as a missing pad byte",
                 last.index);
            if (walk->listing.chunks)
                survey_body(walk, position, static_cast<int32_t>(left) - FRAME_HEADER_BYTES);
            return;
        }
        // Bodies are read only when the listing asks for chunks. Without that the headers alone
        // lead from record to record, and warnings about chunks don't appear.
        if (!prefix && walk->listing.chunks)
            survey_body(walk, position, static_cast<int32_t>(last.size) - FRAME_HEADER_BYTES);
        position += last.size;
    }
    // The loop ends with fewer than 16 bytes left, so this reports 1 to 15 of them.
    if (position < file_bytes) {
        warn(survey, "%lld trailing bytes after the last record",
             static_cast<long long>(file_bytes - position));
    }
}

void survey_fli_timing(FliSurvey* survey) {
    const FliHeader& header = survey->header;
    // The interval as the player holds it, in 32 bits; a negative one means
    // no wait at all. Players that hold it in 16 bits get speeds above 504
    // wrong.
    survey->interval_units = header.speed * CLOCK_UNITS_PER_SPEED;
    // Speed 504 gives 32760 units, which fits in 16 bits; 505 gives 32825, which is over the limit
    // of 32767.
    if (survey->interval_units < 0) {
        warn(survey, "speed %d is negative: frames follow without waiting", header.speed);
    } else if (survey->interval_units > INT16_MAX) {
        warn(survey,
             "speed %d gives %d clock units a frame, more than players that hold the interval in 16 bits can "
             "wait",
             header.speed, survey->interval_units);
    }
    // Counts the header's frames without the ring frame, and a negative interval as 0. 64 frames
    // at speed 4 make 64 * 260 = 16640 units.
    survey->pass_units = int64_t{header.frames} * (survey->interval_units > 0 ? survey->interval_units : 0);
    survey->pass_seconds = static_cast<double>(survey->pass_units) / CLOCK_UNITS_PER_SECOND;
}

// Where an FLC header's frame offsets point, against the records found.
void survey_flc_offsets(FliSurvey* survey) {
    const FlcHeader& header = survey->flc_header;
    // An offset of 0 states nothing and is left alone.
    if (header.frame1_offset != 0 &&
        static_cast<int64_t>(header.frame1_offset) != survey->info.frame1_offset) {
        warn(survey, "frame-1 offset %u is outside the file; frame 1 is read from offset %d",
             header.frame1_offset, survey->info.frame1_offset);
    }
    // Stays -1 when the walk found no second frame record; then there is nothing to compare with.
    const int32_t second = survey->frame2_record_offset;
    if (header.frame2_offset != 0 && second >= 0 && static_cast<int64_t>(header.frame2_offset) != second) {
        warn(survey, "frame-2 offset %u, but frame record 2 starts at offset %d", header.frame2_offset,
             second);
    }
}

}  // namespace

// A null result means that a file of this naming has no such type, and survey_chunks warns about
// it. The same type may have two names, so FLI_LC is DELTA_FLI in an FLC, while the classic naming
// knows none of the types that came with FLC.
const char* fli_chunk_type_name(uint16_t type, ChunkNaming naming) {
    const bool flc = naming == ChunkNaming::FLC || naming == ChunkNaming::DEEP_FLC;
    const bool deep = naming == ChunkNaming::DEEP_FLI || naming == ChunkNaming::DEEP_FLC;
    switch (type) {
        case FLC_COLOR_256:
            return naming == ChunkNaming::CLASSIC ? nullptr : "COLOR_256";
        case FLC_DELTA:
            return naming == ChunkNaming::CLASSIC ? nullptr : "DELTA_FLC";
        case FLI_COLOR:
            return flc ? "COLOR_64" : "FLI_COLOR";
        case FLI_LC:
            return flc ? "DELTA_FLI" : "FLI_LC";
        case FLI_BLACK:
            return flc ? "BLACK" : "FLI_BLACK";
        case FLI_BRUN:
            return flc ? "BYTE_RUN" : "FLI_BRUN";
        case FLI_COPY:
            return "FLI_COPY";
        case FLC_PSTAMP:
            return naming == ChunkNaming::CLASSIC ? nullptr : "PSTAMP";
        case FLC_DTA_BRUN:
            return deep ? "DTA_BRUN" : nullptr;
        case FLC_DTA_COPY:
            return deep ? "DTA_COPY" : nullptr;
        case FLC_DTA_LC:
            return deep ? "DTA_LC" : nullptr;
        default:
            return nullptr;
    }
}

// Returns false for a file shorter than the header or a failed read, and the result is then only
// partly filled. Damage in the file still returns true, with warnings.
bool fli_survey(int32_t file_bytes, const SurveyRead& read, const FlicInfo& info, bool classic,
                const SurveyListing& listing, FliSurvey* result) {
    *result = FliSurvey{};
    FliSurvey& survey = *result;
    SurveyWalk walk{result, read, listing, {}, {}, false};
    if (file_bytes < FLI_HEADER_BYTES ||
        !walk.read_at(0, sizeof survey.flc_header, reinterpret_cast<uint8_t*>(&survey.flc_header)))
        return false;
    // The first bytes of both header forms are the same stored bytes, so one read fills both; the
    // variant decides later which one is consulted.
    std::memcpy(&survey.header, &survey.flc_header, sizeof survey.header);
    survey.info = info;
    survey.frame2_record_offset = -1;
    const bool flc = info.variant == FLIC_VARIANT_FLC;
    // Classic wins over whatever the file's variant and pixel format say. The naming must be set
    // before the walk, which takes both the type names and the width of chunk sizes from it.
    if (classic) {
        survey.naming = ChunkNaming::CLASSIC;
    } else if (info.pixel_format != FLIC_PIXELS_INDEXED) {
        survey.naming = flc ? ChunkNaming::DEEP_FLC : ChunkNaming::DEEP_FLI;
    } else {
        survey.naming = flc ? ChunkNaming::FLC : ChunkNaming::GENERAL_FLI;
    }
    survey.file_bytes = file_bytes;
    if (survey.header.size != static_cast<uint32_t>(file_bytes)) {
        warn(&survey, "header size %u differs from the file length %d", survey.header.size,
             survey.file_bytes);
    }
    const FliHeader& header = survey.header;
    const bool classic_size = (header.width == FLI_WIDTH && header.height == FLI_HEIGHT) ||
                              (header.width == 0 && header.height == 0);
    if (classic && !classic_size) {
        warn(&survey,
             "a picture of %u x %u, depth %u, is beyond the general reader: read at 320 x 200, as trelk "
             "reads it",
             header.width, header.height, header.depth);
    }
    // Called before any record is walked, so at this point the survey holds only the warnings
    // about the header, and its record counts are still 0.
    if (listing.header) listing.header(survey);
    survey_records(&walk, classic);
    if (walk.read_failed) return false;

    // The ring frame comes on top of the header's count: 64 frames need 65 records. Prefix records
    // are not counted.
    const int32_t expected = survey.header.frames + 1;
    survey.ring_frame = survey.frame_records == expected;
    if (survey.frame_records < expected) {
        warn(&survey, "no ring frame: %d records for %u frames", survey.frame_records, survey.header.frames);
    } else if (survey.frame_records > expected) {
        warn(&survey, "%d records after the ring frame", survey.frame_records - expected);
    }
    // Must follow the walk, which finds where frame 2 starts. FLC speeds are in milliseconds, so
    // 10 frames at speed 70 last 0.7 s; FLI speeds are turned into clock units instead.
    if (flc) {
        survey_flc_offsets(&survey);
        survey.pass_ms = int64_t{survey.header.frames} * info.speed;
        survey.pass_seconds = static_cast<double>(survey.pass_ms) / 1000.0;
    } else {
        survey_fli_timing(&survey);
    }
    return true;
}
