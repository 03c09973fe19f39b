// flitool info: what a FLIC file holds, record by record, and what is odd
// about it; --json prints the same as one JSON object.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/commands/command_line.h"
#include "tools/commands/command_table.h"
#include "tools/listing/fli_survey.h"
#include "tools/listing/json_text.h"
#include "tools/listing/readable_text.h"
#include "tools/media/flic_records.h"

namespace {

constexpr uint16_t ACCESS_READ = 0;

// The whole file, after FlicRecords has found it readable.
ErrCode read_whole_file(const char* path, std::vector<uint8_t>* file) {
    const FileHandle handle = file_open(path, ACCESS_READ);
    if (handle == 0) return ERR_NO_FILE;
    const int32_t length = file_seek(handle, 0, SEEK_FROM_END);
    ErrCode result = ERR_SEEK;
    if (length >= 0 && file_seek(handle, 0, SEEK_FROM_START) == 0) {
        file->resize(static_cast<size_t>(length));
        result = file_read(handle, file->data(), length) == length ? ERR_OK : ERR_SHORT_FILE;
    }
    // A file cut short since its header was read.
    if (result == ERR_OK && length < FLI_HEADER_BYTES) result = ERR_NOT_FLI;
    file_close(handle);
    return result;
}

bool is_flc(const FliSurvey& s) {
    return s.info.variant == FLIC_VARIANT_FLC;
}

// FLX files are read as FLC files but keep their own name.
const char* variant_name(const FliSurvey& s) {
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
    return "indexed";
}

void print_header_text(const FliSurvey& s) {
    const FliHeader& h = s.header;
    std::printf("header: size %u, magic 0x%04X, frames %u, width %u, height %u, depth %u", h.size, h.magic,
                h.frames, h.width, h.height, h.depth);
    // Indexed pictures are what a FLIC file usually holds; only the others are named.
    if (s.info.pixel_format != FLIC_PIXELS_INDEXED)
        std::printf(" (%s pixels)", pixel_format_name(s.info.pixel_format));
    std::printf(", flags %u, ", h.flags);
    if (!is_flc(s)) {
        std::printf("speed %d\n", h.speed);
        return;
    }
    const FlcHeader& f = s.flc_header;
    std::printf("speed %u ms, aspect %u:%u, frame 1 at %u, frame 2 at %u\n", f.speed_ms, f.aspect_dx,
                f.aspect_dy, f.frame1_offset, f.frame2_offset);
}

void print_text(const char* path, const FliSurvey& s, const std::string& unplayable) {
    const FliHeader& h = s.header;
    std::printf("%s: %d bytes\n", path, s.file_bytes);
    print_header_text(s);
    for (const SurveyRecord& r : s.records) {
        if (r.prefix()) {
            std::printf("prefix record: offset %d, size %u, chunks %u (passed over)\n", r.offset, r.size,
                        r.chunk_count);
            continue;
        }
        std::printf("record %d: offset %d, size %u", r.index, r.offset, r.size);
        if (r.magic != FLI_FRAME_MAGIC) std::printf(", magic 0x%04X", r.magic);
        std::printf(", chunks %u", r.chunk_count);
        const char* separator = ": ";
        for (const SurveyChunk& c : r.chunks) {
            if (const char* name = fli_chunk_type_name(c.type, s.naming); name != nullptr) {
                std::printf("%s%s %u", separator, name, c.size);
            } else {
                std::printf("%stype %u %u", separator, c.type, c.size);
            }
            separator = ", ";
        }
        if (s.ring_frame && r.index == h.frames + 1) std::printf(" (ring frame)");
        std::printf("\n");
    }
    std::printf("ring frame: %s (%d records for %u frames)\n", s.ring_frame ? "present" : "absent",
                s.frame_records, h.frames);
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
    std::printf(
        "\"speed\": %u, \"speed_ms\": %u, \"aspect_dx\": %u, \"aspect_dy\": %u, \"frame1_offset\": %u, "
        "\"frame2_offset\": %u},\n",
        f.speed_ms, f.speed_ms, f.aspect_dx, f.aspect_dy, f.frame1_offset, f.frame2_offset);
}

void print_json(const char* path, const FliSurvey& s, const std::string& unplayable) {
    std::printf("{\"file\": %s, \"file_bytes\": %d,\n", json_text(path).c_str(), s.file_bytes);
    print_header_json(s);
    std::printf(" \"pixel_format\": \"%s\",\n \"prefix_records\": [", pixel_format_name(s.info.pixel_format));
    const char* separator = "";
    for (const SurveyRecord& r : s.records) {
        if (!r.prefix()) continue;
        std::printf("%s{\"offset\": %d, \"size\": %u, \"chunk_count\": %u}", separator, r.offset, r.size,
                    r.chunk_count);
        separator = ", ";
    }
    std::printf("],\n \"records\": [");
    separator = "";
    for (const SurveyRecord& r : s.records) {
        if (r.prefix()) continue;
        std::printf(
            "%s\n  {\"index\": %d, \"offset\": %d, \"size\": %u, \"magic\": %u, \"chunk_count\": %u, "
            "\"chunks\": [",
            separator, r.index, r.offset, r.size, r.magic, r.chunk_count);
        separator = ",";
        for (size_t k = 0; k < r.chunks.size(); ++k) {
            const SurveyChunk& c = r.chunks[k];
            const char* name = fli_chunk_type_name(c.type, s.naming);
            std::printf("%s{\"type\": %u, \"name\": %s, \"size\": %u}", k == 0 ? "" : ", ", c.type,
                        json_text(name != nullptr ? name : "unknown").c_str(), c.size);
        }
        std::printf("]}");
    }
    std::printf("],\n \"record_count\": %d, \"ring_frame\": %s,\n", s.frame_records,
                s.ring_frame ? "true" : "false");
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
    std::printf("],\n \"unplayable\": %s}\n", unplayable.empty() ? "null" : json_text(unplayable).c_str());
}

}  // namespace

int flitool_info(int argc, char** argv) {
    static constexpr CommandOption OPTIONS[] = {{"--json", nullptr}};
    CommandLine line;
    if (const int status = command_line_read(argc, argv, OPTIONS, &line); status >= 0) return status;
    if (line.names.size() != 1) return command_usage_error("info", "give one FLI or FLC file");
    const bool json = line.has("--json");
    const char* path = line.names[0].c_str();
    std::vector<uint8_t> file;
    FlicRecords records;
    ErrCode result = records.open(path);
    if (result == ERR_OK) result = read_whole_file(path, &file);
    if (result != ERR_OK) {
        std::fprintf(stderr, "flitool info: %s: %s\n", path, flic_error_text(result));
        return 1;
    }
    const FliSurvey survey = fli_survey(file, records.info(), records.classic());
    // Why the file does not play, in the words every other command uses for
    // it: the frames are read again only when the layout shows there is a
    // reason to find.
    const int32_t whole_frames = survey.frame_records - (survey.walk_stopped ? 1 : 0);
    const std::string unplayable =
        records.info().frames <= 0 || whole_frames < records.info().frames ? flic_play_problem(path) : "";
    if (json) {
        print_json(path, survey, unplayable);
    } else {
        print_text(path, survey, unplayable);
    }
    return 0;
}
