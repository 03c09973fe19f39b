// flitool info: what an FLI file holds, record by record, and what is odd
// about it; --json prints the same as one JSON object.
#include <cstdio>
#include <string>
#include <vector>

#include "anim/reader.h"
#include "pcsvc/file_services.h"
#include "tools/commands/command_line.h"
#include "tools/commands/command_table.h"
#include "tools/listing/fli_survey.h"
#include "tools/listing/json_text.h"
#include "tools/listing/readable_text.h"

namespace {

// The fine clock's rate: 1,193,182 / 65,536 BIOS ticks a second, 256 units each.
constexpr double CLOCK_UNITS_PER_SECOND = 1193182.0 * 256.0 / 65536.0;

// Reads the whole file after anim_open has checked its header; an ErrCode
// on failure.
ErrCode read_checked_file(const char* path, std::vector<uint8_t>* file) {
    FliHeader header;
    int16_t opened = anim_open(path, &header);
    if (opened < 0) return opened;
    auto handle = static_cast<FileHandle>(opened);
    int32_t length = file_seek(handle, 0, SEEK_FROM_END);
    ErrCode result = ERR_SEEK;
    if (length >= 0 && file_seek(handle, 0, SEEK_FROM_START) == 0) {
        file->resize(static_cast<size_t>(length));
        result = file_read(handle, file->data(), length) == length ? ERR_OK : ERR_SHORT_FILE;
    }
    file_close(handle);
    return result;
}

double pass_seconds(const FliSurvey& survey) {
    return static_cast<double>(survey.pass_units) / CLOCK_UNITS_PER_SECOND;
}

void print_text(const char* path, const FliSurvey& s) {
    const FliHeader& h = s.header;
    std::printf("%s: %d bytes\n", path, s.file_bytes);
    std::printf(
        "header: size %u, magic 0x%04X, frames %u, width %u, height %u, depth %u, flags %u, speed %d\n",
        h.size, h.magic, h.frames, h.width, h.height, h.depth, h.flags, h.speed);
    for (const SurveyRecord& r : s.records) {
        std::printf("record %d: offset %d, size %u", r.index, r.offset, r.size);
        if (r.magic != FLI_FRAME_MAGIC) std::printf(", magic 0x%04X", r.magic);
        std::printf(", chunks %u", r.chunk_count);
        const char* separator = ": ";
        for (const SurveyChunk& c : r.chunks) {
            if (fli_chunk_type_name(c.type)[0] == 'u') {
                std::printf("%stype %u %u", separator, c.type, c.size);
            } else {
                std::printf("%s%s %u", separator, fli_chunk_type_name(c.type), c.size);
            }
            separator = ", ";
        }
        if (s.ring_frame && r.index == h.frames + 1) std::printf(" (ring frame)");
        std::printf("\n");
    }
    std::printf("ring frame: %s (%zu records for %u frames)\n", s.ring_frame ? "present" : "absent",
                s.records.size(), h.frames);
    std::printf("play time: %u frames x %d clock units = %lld units = %s per pass\n", h.frames,
                s.interval_units, static_cast<long long>(s.pass_units),
                duration_text(pass_seconds(s), 3).c_str());
    for (const std::string& w : s.warnings) std::printf("warning: %s\n", w.c_str());
}

void print_json(const char* path, const FliSurvey& s) {
    const FliHeader& h = s.header;
    std::printf("{\"file\": %s, \"file_bytes\": %d,\n", json_text(path).c_str(), s.file_bytes);
    std::printf(
        " \"header\": {\"size\": %u, \"magic\": %u, \"frames\": %u, \"width\": %u, \"height\": %u, "
        "\"depth\": %u, "
        "\"flags\": %u, \"speed\": %d},\n",
        h.size, h.magic, h.frames, h.width, h.height, h.depth, h.flags, h.speed);
    std::printf(" \"records\": [");
    for (const SurveyRecord& r : s.records) {
        std::printf(
            "%s\n  {\"index\": %d, \"offset\": %d, \"size\": %u, \"magic\": %u, \"chunk_count\": %u, "
            "\"chunks\": [",
            r.index == 1 ? "" : ",", r.index, r.offset, r.size, r.magic, r.chunk_count);
        for (size_t k = 0; k < r.chunks.size(); ++k) {
            const SurveyChunk& c = r.chunks[k];
            std::printf("%s{\"type\": %u, \"name\": %s, \"size\": %u}", k == 0 ? "" : ", ", c.type,
                        json_text(fli_chunk_type_name(c.type)).c_str(), c.size);
        }
        std::printf("]}");
    }
    std::printf("],\n \"record_count\": %zu, \"ring_frame\": %s,\n", s.records.size(),
                s.ring_frame ? "true" : "false");
    std::printf(" \"interval_units\": %d, \"pass_units\": %lld, \"pass_seconds\": %.3f,\n", s.interval_units,
                static_cast<long long>(s.pass_units), pass_seconds(s));
    std::printf(" \"warnings\": [");
    for (size_t k = 0; k < s.warnings.size(); ++k) {
        std::printf("%s%s", k == 0 ? "" : ", ", json_text(s.warnings[k]).c_str());
    }
    std::printf("]}\n");
}

}  // namespace

int flitool_info(int argc, char** argv) {
    static constexpr CommandOption OPTIONS[] = {{"--json", nullptr}};
    CommandLine line;
    if (const int status = command_line_read(argc, argv, OPTIONS, &line); status >= 0) return status;
    if (line.names.size() != 1) return command_usage_error("info", "give one FLI file");
    const bool json = line.has("--json");
    const char* path = line.names[0].c_str();
    std::vector<uint8_t> file;
    ErrCode result = read_checked_file(path, &file);
    if (result < 0) {
        std::fprintf(stderr, "flitool info: %s: %s\n", path, anim_error_text(result));
        return 1;
    }
    FliSurvey survey = fli_survey(file);
    if (json) {
        print_json(path, survey);
    } else {
        print_text(path, survey);
    }
    return 0;
}
