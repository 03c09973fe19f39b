// flitool voc FILE.voc [--json]: the header and one line per block.
// flitool voc FILE.voc OUT.wav [--max-seconds S]: the sound as a WAV file,
// or its first S seconds.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "tools/commands/command_table.h"
#include "tools/inspect/json_text.h"
#include "tools/inspect/readable_text.h"
#include "tools/media/input_bytes.h"
#include "tools/media/replacing_output.h"
#include "tools/media/voc_wav.h"
#include "voc/voc_codec.h"
#include "voc/voc_format.h"
#include "voc/voc_info.h"

namespace {

const char* block_name(uint8_t type) {
    switch (type) {
        case VOC_BLOCK_END:
            return "end";
        case VOC_BLOCK_SOUND:
            return "sound";
        case VOC_BLOCK_CONTINUE:
            return "continue";
        case VOC_BLOCK_SILENCE:
            return "silence";
        case VOC_BLOCK_MARKER:
            return "marker";
        case VOC_BLOCK_TEXT:
            return "text";
        case VOC_BLOCK_REPEAT:
            return "repeat";
        case VOC_BLOCK_REPEAT_END:
            return "repeat end";
        case VOC_BLOCK_EXTENDED:
            return "extended";
        case VOC_BLOCK_SOUND_EXT:
            return "sound, own rate";
        default:
            return "unknown";
    }
}

const char* codec_name(uint16_t codec) {
    switch (codec) {
        case VOC_CODEC_PCM8:
            return "8-bit PCM";
        case VOC_CODEC_ADPCM4:
            return "4-bit ADPCM";
        case VOC_CODEC_ADPCM3:
            return "2.6-bit ADPCM";
        case VOC_CODEC_ADPCM2:
            return "2-bit ADPCM";
        case VOC_CODEC_PCM16:
            return "16-bit PCM";
        case VOC_CODEC_ALAW:
            return "A-law";
        case VOC_CODEC_MULAW:
            return "mu-law";
        case VOC_CODEC_ADPCM16_4:
            return "16-to-4-bit ADPCM";
        default:
            return "unknown codec";
    }
}

bool is_sound(const VocBlockInfo& b) {
    return b.block.type == VOC_BLOCK_SOUND || b.block.type == VOC_BLOCK_CONTINUE ||
           b.block.type == VOC_BLOCK_SOUND_EXT;
}

std::string block_details(const VocBlockInfo& b) {
    char text[160];
    const VocBlock& block = b.block;
    switch (block.type) {
        case VOC_BLOCK_MARKER:
            std::snprintf(text, sizeof text, "value %u", block.marker);
            return text;
        case VOC_BLOCK_REPEAT:
            if (block.repeat_count == VOC_REPEAT_ENDLESS) return "endless";
            std::snprintf(text, sizeof text, "count %u (%u plays)", block.repeat_count,
                          block.repeat_count + 1u);
            return text;
        case VOC_BLOCK_TEXT:
            return "\"" + b.text + "\"";
        case VOC_BLOCK_EXTENDED:
            std::snprintf(text, sizeof text, "for the next block: %.3f Hz, %s, %u channel%s",
                          voc_rate_hz(block.rate), codec_name(block.codec), block.channels,
                          block.channels == 1 ? "" : "s");
            return text;
        default:
            break;
    }
    if (!b.plays) return is_sound(b) || block.type == VOC_BLOCK_SILENCE ? "not played (unusable format)" : "";
    if (block.type == VOC_BLOCK_SILENCE) {
        std::snprintf(text, sizeof text, "%.3f Hz, %u frames, %.4f s", voc_rate_hz(b.rate),
                      block.silence_frames, b.seconds);
        return text;
    }
    std::snprintf(text, sizeof text, "%.3f Hz, %s, %u channel%s, %lld frames, %.4f s", voc_rate_hz(b.rate),
                  codec_name(b.codec), b.channels, b.channels == 1 ? "" : "s",
                  static_cast<long long>(b.frames), b.seconds);
    return text;
}

void print_text(const char* path, size_t file_bytes, const VocInfo& info) {
    std::printf("%s: %zu bytes, Creative Voice File %u.%02u, check word 0x%04X, first block at %u\n", path,
                file_bytes, info.header.version >> 8, info.header.version & 0xFF, info.header.check_word,
                info.header.data_offset);
    for (const VocBlockInfo& b : info.blocks) {
        std::printf("%8lld  type %u %-15s length %8u  %s%s\n", static_cast<long long>(b.block.offset),
                    b.block.type, block_name(b.block.type), b.block.length, block_details(b).c_str(),
                    b.truncated ? "  [runs past the end of the file]" : "");
    }
    if (!info.has_end_block) std::printf("no end block: the end of the file ends the data\n");
    std::printf("plays %s (repeats played out, an endless one once)\n",
                duration_text(voc_info_played_seconds(info), 4).c_str());
}

void print_json(const char* path, size_t file_bytes, const VocInfo& info) {
    std::printf(
        "{\"file\": %s, \"bytes\": %zu, \"version\": \"%u.%02u\", \"check_word\": %u, \"data_offset\": %u,\n",
        json_text(path).c_str(), file_bytes, info.header.version >> 8, info.header.version & 0xFF,
        info.header.check_word, info.header.data_offset);
    std::printf(" \"blocks\": [");
    for (size_t i = 0; i < info.blocks.size(); ++i) {
        const VocBlockInfo& b = info.blocks[i];
        const VocBlock& block = b.block;
        std::printf("%s\n  {\"offset\": %lld, \"type\": %u, \"name\": %s, \"length\": %u, \"truncated\": %s",
                    i == 0 ? "" : ",", static_cast<long long>(block.offset), block.type,
                    json_text(block_name(block.type)).c_str(), block.length, b.truncated ? "true" : "false");
        if (is_sound(b) || block.type == VOC_BLOCK_SILENCE) {
            std::printf(", \"plays\": %s", b.plays ? "true" : "false");
            if (b.plays) {
                std::printf(", \"rate_hz\": %.6f, \"channels\": %u, \"frames\": %lld, \"seconds\": %.6f",
                            voc_rate_hz(b.rate), b.channels, static_cast<long long>(b.frames), b.seconds);
            }
            if (b.plays && is_sound(b)) {
                std::printf(", \"codec\": %u, \"codec_name\": %s", b.codec,
                            json_text(codec_name(b.codec)).c_str());
            }
        }
        if (block.type == VOC_BLOCK_MARKER) std::printf(", \"marker\": %u", block.marker);
        if (block.type == VOC_BLOCK_REPEAT) {
            std::printf(", \"count\": %u, \"endless\": %s", block.repeat_count,
                        block.repeat_count == VOC_REPEAT_ENDLESS ? "true" : "false");
        }
        if (block.type == VOC_BLOCK_TEXT) std::printf(", \"text\": %s", json_text(b.text).c_str());
        if (block.type == VOC_BLOCK_EXTENDED && block.usable) {
            std::printf(", \"rate_hz\": %.6f, \"channels\": %u, \"codec\": %u", voc_rate_hz(block.rate),
                        block.channels, block.codec);
        }
        std::printf("}");
    }
    std::printf("],\n \"end_block\": %s, \"seconds\": %.6f}\n", info.has_end_block ? "true" : "false",
                voc_info_played_seconds(info));
}

int fail(const std::string& message) {
    std::fprintf(stderr, "flitool voc: %s\n", message.c_str());
    return 1;
}

// A file of repeats can unroll to days of sound: before a long write, a
// user at a terminal is told how much is coming and how to bound it.
constexpr double LARGE_OUTPUT_BYTES = 100e6;

void note_large_output(const std::string& wav, double bytes, double seconds) {
    if (bytes < LARGE_OUTPUT_BYTES || !isatty(STDERR_FILENO)) return;
    std::fprintf(stderr, "flitool voc: %s: writing %s (%s of sound); --max-seconds S writes less\n",
                 wav.c_str(), size_text(bytes).c_str(), duration_text(seconds, 1).c_str());
}

}  // namespace

int flitool_voc(int argc, char** argv) {
    bool json = false;
    double max_seconds = std::numeric_limits<double>::infinity();
    std::vector<const char*> names;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (std::strcmp(argv[i], "--max-seconds") == 0) {
            char* end = nullptr;
            max_seconds = i + 1 < argc ? std::strtod(argv[i + 1], &end) : -1;
            if (i + 1 >= argc || end == argv[i + 1] || *end != '\0' || !(max_seconds > 0)) {
                std::fprintf(stderr, "flitool voc: --max-seconds takes a number of seconds above 0\n");
                return 2;
            }
            ++i;
        } else {
            names.push_back(argv[i]);
        }
    }
    if (names.empty() || names.size() > 2 || (json && names.size() == 2)) {
        std::fprintf(
            stderr,
            "usage: flitool voc FILE.voc [--json] | flitool voc FILE.voc OUT.wav [--max-seconds S]\n");
        return 2;
    }
    const std::string path = names[0];
    InputBytes input;
    std::string error;
    if (!input.open(path, VOC_HEADER_BYTES, &error)) return fail(path + ": " + error);
    VocHeader header{};
    if (!voc_check_header(input.head().data(), static_cast<int32_t>(input.head().size()), header)) {
        return fail(path + ": not a Creative Voice File (header check failed)");
    }
    if (!input.load(&error)) return fail(path + ": " + error);
    const std::span<const uint8_t> file = input.bytes();
    VocInfo info;
    if (!voc_read_info(file.data(), static_cast<int64_t>(file.size()), info)) {
        return fail(path + ": not a Creative Voice File (header check failed)");
    }
    if (names.size() == 1) {
        if (json) {
            print_json(names[0], file.size(), info);
        } else {
            print_text(names[0], file.size(), info);
        }
        return 0;
    }
    const std::string wav = names[1];
    ReplacingOutput output(wav);
    if (!output.ready()) return fail(output.error());
    std::FILE* wav_file = output.stream();
    if (wav_file == nullptr) return fail(wav + ": " + std::strerror(errno));
    VocWavFormat format = voc_wav_format(info);
    const double seconds = std::min(voc_info_played_seconds(info), max_seconds);
    note_large_output(wav, voc_wav_bytes(format, seconds), seconds);
    if (!voc_write_wav(file, wav_file, max_seconds, format, error)) return fail(wav + ": " + error);
    if (!output.commit()) return fail(output.error());
    std::printf("%s: %u Hz, %u channel%s, 16-bit%s\n", wav.c_str(), format.rate_hz, format.channels,
                format.channels == 1 ? "" : "s",
                format.resampled ? ", resampled to the highest block rate" : "");
    return 0;
}
