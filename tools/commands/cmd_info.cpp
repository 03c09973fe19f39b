// SPDX-License-Identifier: MIT
// flitool info: what a FLIC file holds, record by record, and what is odd
// about it; --json prints the same as one JSON object.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/commands/command_line.h"
#include "tools/commands/command_table.h"
#include "tools/listing/fli_survey.h"
#include "tools/listing/json_text.h"
#include "tools/listing/readable_text.h"
#include "tools/media/flic_records.h"

namespace {

// The file read where the survey asks, a record at a time.
class SurveyFile {
public:
    // fd_ stays -1 until open succeeds. A file refused after that point is still closed here.
    ~SurveyFile() {
        if (fd_ >= 0) close(fd_);
    }
    // ERR_OK with the length known, after FlicRecords has found it readable.
    ErrCode open(const char* path) {
        fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return ERR_NO_FILE;
        struct stat facts {};
        // Lengths and offsets are kept as int32_t, so a file over INT32_MAX bytes is refused
        // before the cast below could cut its length.
        if (fstat(fd_, &facts) != 0 || facts.st_size > INT32_MAX) return ERR_SEEK;
        bytes_ = static_cast<int32_t>(facts.st_size);
        // A file cut short since its header was read.
        return bytes_ < FLI_HEADER_BYTES ? ERR_NOT_FLI : ERR_OK;
    }
    int32_t bytes() const { return bytes_; }
    // Reads all `count` bytes or returns false. pread may deliver less than asked, so the loop
    // goes on from there: 60 bytes of 100 leave 40 to read at offset + 60. It does not move a file
    // position, so the survey can ask in any order. A count of 0 succeeds at once.
    bool read(int64_t offset, uint32_t count, uint8_t* into) const {
        while (count > 0) {
            const ssize_t got = pread(fd_, into, count, offset);
            // Zero means the file ended early and a negative value an error; either way `into` may
            // already be partly filled.
            if (got <= 0) return false;
            into += got, offset += got, count -= static_cast<uint32_t>(got);
        }
        return true;
    }

private:
    int fd_ = -1;
    int32_t bytes_ = 0;
};

// Goes by the variant the file is read as, not by its magic, so it holds for FLX files too.
bool is_flc(const FliSurvey& s) {
    return s.info.variant == FLIC_VARIANT_FLC;
}

// FLX files are read as FLC files but keep their own name.
const char* variant_name(const FliSurvey& s) {
    // Has to come before is_flc, which would answer FLC for these files.
    if (s.header.magic == FLX_FILE_MAGIC) return "FLX";
    return is_flc(s) ? "FLC" : "FLI";
}

// The pixel format's name, as ffmpeg calls the same layout.
const char* pixel_format_name(FlicPixelFormat format) {
    switch (format) {
        case FLIC_PIXELS_RGB555:
            return "rgb555";
        case FLIC_PIXELS_RGB565:
            return "rgb565";
        case FLIC_PIXELS_BGR24:
            return "bgr24";
        case FLIC_PIXELS_INDEXED:
            break;
    }
    // Reached for indexed pixels, and for any value that no case names.
    return "indexed";
}

void print_header_text(const FliSurvey& s) {
    const FliHeader& h = s.header;
    std::printf("header: size %u, magic 0x%04X, frames %u, width %u, height %u, depth %u", h.size, h.magic,
                h.frames, h.width, h.height, h.depth);
    // Indexed pictures are what a FLIC file usually holds; only the others are named.
    if (s.info.pixel_format != FLIC_PIXELS_INDEXED)
        std::printf(" (%s pixels)", pixel_format_name(s.info.pixel_format));
    // The line is left open here; each branch below ends it with its own speed field, clock units
    // for FLI and milliseconds for FLC.
    std::printf(", flags %u, ", h.flags);
    if (!is_flc(s)) {
        std::printf("speed %d\n", h.speed);
        return;
    }
    const FlcHeader& f = s.flc_header;
    std::printf("speed %u ms, aspect %u:%u, frame 1 at %u, frame 2 at %u\n", f.speed_ms, f.aspect_dx,
                f.aspect_dy, f.frame1_offset, f.frame2_offset);
}

// One record's line; `ring_frame` says whether the file ends with one.
void print_record_text(const FliSurvey& s, const SurveyRecord& r, bool ring_frame) {
    const FliHeader& h = s.header;
    // Prefix records are no frames: they get no number and their chunks are not listed.
    if (r.prefix()) {
        std::printf("prefix record: offset %d, size %u, chunks %u (passed over)\n", r.offset, r.size,
                    r.chunk_count);
        return;
    }
    std::printf("record %d: offset %d, size %u", r.index, r.offset, r.size);
    // The magic is only printed when it is not the usual one for a frame.
    if (r.magic != FLI_FRAME_MAGIC) std::printf(", magic 0x%04X", r.magic);
    std::printf(", chunks %u", r.chunk_count);
    // Starts as a colon and turns into a comma after the first chunk, so a record without chunks
    // gets neither.
    const char* separator = ": ";
    for (const SurveyChunk& c : r.chunks) {
        if (const char* name = fli_chunk_type_name(c.type, s.naming); name != nullptr) {
            std::printf("%s%s %u", separator, name, c.size);
        } else {
            std::printf("%stype %u %u", separator, c.type, c.size);
        }
        separator = ", ";
    }
    // Records count from 1, so with 9 frames in the header the ring frame is record 10.
    if (ring_frame && r.index == h.frames + 1) std::printf(" (ring frame)");
    std::printf("\n");
}

void print_end_text(const FliSurvey& s, const std::string& unplayable) {
    const FliHeader& h = s.header;
    std::printf("ring frame: %s (%d records for %u frames)\n", s.ring_frame ? "present" : "absent",
                s.frame_records, h.frames);
    // An FLC interval is given in milliseconds and an FLI one in clock units; both lines end with
    // the same pass time in seconds.
    if (is_flc(s)) {
        std::printf("play time: %u frames x %d ms = %lld ms = %s per pass\n", h.frames, s.info.speed,
                    static_cast<long long>(s.pass_ms), duration_text(s.pass_seconds, 3).c_str());
    } else {
        std::printf("play time: %u frames x %d clock units = %lld units = %s per pass\n", h.frames,
                    s.interval_units, static_cast<long long>(s.pass_units),
                    duration_text(s.pass_seconds, 3).c_str());
    }
    for (const std::string& w : s.warnings) std::printf("warning: %s\n", w.c_str());
    if (!unplayable.empty()) std::printf("unplayable: %s\n", unplayable.c_str());
}

void print_header_json(const FliSurvey& s) {
    const FliHeader& h = s.header;
    std::printf(
        " \"variant\": \"%s\",\n \"header\": {\"size\": %u, \"magic\": %u, \"frames\": %u, \"width\": %u, "
        "\"height\": %u, \"depth\": %u, \"flags\": %u, ",
        variant_name(s), h.size, h.magic, h.frames, h.width, h.height, h.depth, h.flags);
    if (!is_flc(s)) {
        std::printf("\"speed\": %d},\n", h.speed);
        return;
    }
    const FlcHeader& f = s.flc_header;
    // speed and speed_ms carry the same value, so "speed" is present for both variants.
    std::printf(
        "\"speed\": %u, \"speed_ms\": %u, \"aspect_dx\": %u, \"aspect_dy\": %u, \"frame1_offset\": %u, "
        "\"frame2_offset\": %u},\n",
        f.speed_ms, f.speed_ms, f.aspect_dx, f.aspect_dy, f.frame1_offset, f.frame2_offset);
}

// Opens the JSON object and leaves the prefix_records array open. The second survey's header
// callback closes it and opens records, and print_end_json closes that and the object, so the
// calls must keep this order.
void print_start_json(const char* path, const FliSurvey& s) {
    std::printf("{\"file\": %s, \"file_bytes\": %d,\n", json_text(path).c_str(), s.file_bytes);
    print_header_json(s);
    std::printf(" \"pixel_format\": \"%s\",\n \"prefix_records\": [", pixel_format_name(s.info.pixel_format));
}

void print_prefix_json(const SurveyRecord& r, bool first) {
    std::printf("%s{\"offset\": %d, \"size\": %u, \"chunk_count\": %u}", first ? "" : ", ", r.offset, r.size,
                r.chunk_count);
}

void print_record_json(const FliSurvey& s, const SurveyRecord& r, bool first) {
    // The comma goes before each record but the first, since JSON allows none after the last.
    const char* separator = first ? "" : ",";
    std::printf(
        "%s\n  {\"index\": %d, \"offset\": %d, \"size\": %u, \"magic\": %u, \"chunk_count\": %u, "
        "\"chunks\": [",
        separator, r.index, r.offset, r.size, r.magic, r.chunk_count);
    for (size_t k = 0; k < r.chunks.size(); ++k) {
        const SurveyChunk& c = r.chunks[k];
        // A type without a name is listed as "unknown"; its number is still in "type".
        const char* name = fli_chunk_type_name(c.type, s.naming);
        std::printf("%s{\"type\": %u, \"name\": %s, \"size\": %u}", k == 0 ? "" : ", ", c.type,
                    json_text(name != nullptr ? name : "unknown").c_str(), c.size);
    }
    std::printf("]}");
}

void print_end_json(const FliSurvey& s, const std::string& unplayable) {
    std::printf("],\n \"record_count\": %d, \"ring_frame\": %s,\n", s.frame_records,
                s.ring_frame ? "true" : "false");
    // The key names carry the unit, so a reader can't take clock units for milliseconds;
    // pass_seconds is there in both cases.
    if (is_flc(s)) {
        std::printf(" \"interval_ms\": %d, \"pass_ms\": %lld, \"pass_seconds\": %.3f,\n", s.info.speed,
                    static_cast<long long>(s.pass_ms), s.pass_seconds);
    } else {
        std::printf(" \"interval_units\": %d, \"pass_units\": %lld, \"pass_seconds\": %.3f,\n",
                    s.interval_units, static_cast<long long>(s.pass_units), s.pass_seconds);
    }
    std::printf(" \"warnings\": [");
    for (size_t k = 0; k < s.warnings.size(); ++k) {
        std::printf("%s%s", k == 0 ? "" : ", ", json_text(s.warnings[k]).c_str());
    }
    // "unplayable" is always present: null when there is no problem, otherwise the reason as a
    // string.
    std::printf("],\n \"unplayable\": %s}\n", unplayable.empty() ? "null" : json_text(unplayable).c_str());
}

}  // namespace

// Surveys the file twice, first for what must be known beforehand and then for the listing, and
// prints the closing part last. A damaged or unplayable file that can still be surveyed is a
// result, not a failure, and returns 0.
int flitool_info(int argc, char** argv) {
    static constexpr CommandOption OPTIONS[] = {{"--json", nullptr}};
    CommandLine line;
    if (const int status = command_line_read(argc, argv, OPTIONS, &line); status >= 0) return status;
    if (line.names.size() != 1) return command_usage_error("info", "give one FLI or FLC file");
    const bool json = line.has("--json");
    const char* path = line.names[0].c_str();
    SurveyFile file;
    FlicRecords records;
    // `result` keeps the first failure and each later step runs only while it is ERR_OK, so one
    // message further down serves them all.
    ErrCode result = records.open(path);
    if (result == ERR_OK) result = file.open(path);
    const SurveyRead read = [&file](int64_t offset, uint32_t bytes, uint8_t* into) {
        return file.read(offset, bytes, into);
    };
    // A first look at the records alone tells whether the file ends with a
    // ring frame, which the listing marks as it goes, and gives JSON its
    // prefix records, listed before the frames.
    bool first_record = true;
    SurveyListing look{};
    // The first pass needs only the records, so it leaves their chunks out. For text output it has
    // no callbacks and prints nothing.
    look.chunks = false;
    if (json) {
        look.header = [path](const FliSurvey& s) { print_start_json(path, s); };
        look.record = [&](const FliSurvey&, const SurveyRecord& r) {
            // The comma operator keeps both actions under the if, so the flag drops only once a
            // prefix record has been printed.
            if (r.prefix()) print_prefix_json(r, first_record), first_record = false;
        };
    }
    FliSurvey first{}, survey{};
    if (result == ERR_OK && !fli_survey(file.bytes(), read, records.info(), records.classic(), look, &first))
        result = ERR_SHORT_FILE;
    SurveyListing listing{};
    if (json) {
        // Closes the prefix_records array the first pass left open and starts the array of frames.
        listing.header = [](const FliSurvey&) { std::printf("],\n \"records\": ["); };
    } else {
        listing.header = [path](const FliSurvey& s) {
            std::printf("%s: %d bytes\n", path, s.file_bytes);
            print_header_text(s);
        };
    }
    // Set again because the records array needs its own first element without a comma.
    first_record = true;
    listing.record = [&](const FliSurvey& s, const SurveyRecord& r) {
        // The ring frame is known from the finished first pass; `s` is still being filled while
        // its records are listed.
        if (!json) return print_record_text(s, r, first.ring_frame);
        if (!r.prefix()) print_record_json(s, r, first_record), first_record = false;
    };
    if (result == ERR_OK &&
        !fli_survey(file.bytes(), read, records.info(), records.classic(), listing, &survey))
        result = ERR_SHORT_FILE;
    if (result != ERR_OK) {
        // Part of the listing may already be buffered; flushing it keeps it ahead of the message
        // when both streams go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "flitool info: %s: %s\n", path, flic_error_text(result));
        return 1;
    }
    // Why the file does not play, in the words every other command uses for
    // it: the frames are read again only when the layout shows there is a
    // reason to find.
    const int32_t whole_frames = survey.frame_records - (survey.walk_stopped ? 1 : 0);
    // With 10 frames in the header, 10 records and a stopped walk leave 9 whole ones, so the
    // reason is looked up. With 11 records, ring frame included, a stopped walk still leaves 10
    // and nothing is read again.
    const std::string unplayable =
        records.info().frames <= 0 || whole_frames < records.info().frames ? flic_play_problem(path) : "";
    if (json) {
        print_end_json(survey, unplayable);
    } else {
        print_end_text(survey, unplayable);
    }
    return 0;
}
