// SPDX-License-Identifier: MIT
#include "tools/listing/voc_listing.h"

#include <cstdio>
#include <string>

#include "tools/listing/json_text.h"
#include "tools/listing/readable_text.h"
#include "voc/voc_codec.h"

namespace {

// Prints what a VocInfo holds about a voice file to standard output, as aligned lines for people
// or as one JSON object. Both printers give the header first, then go through info.blocks in
// order, then report the damaged tail, the end block and the play time from
// voc_info_played_seconds. They share the functions that name block types and codecs, so both
// forms use the same words. In the JSON form the path, the names and the text of text blocks go
// through json_text, which adds their quotes and escapes.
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

// Gives a string for every value and never null, so callers can pass the result straight to %s or
// json_text.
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

// Looks at the type alone; whether the block can be played is b.plays. Silence is left out because
// it has a rate and a length but no codec to name.
bool is_sound(const VocBlockInfo& b) {
    return b.block.type == VOC_BLOCK_SOUND || b.block.type == VOC_BLOCK_CONTINUE ||
           b.block.type == VOC_BLOCK_SOUND_EXT;
}

// Builds the last column of a text line. Marker, repeat, text and extended blocks are described
// from their own stored fields and return inside the switch. Sound and silence go on below it,
// where the values worked out in VocBlockInfo are used.
std::string block_details(const VocBlockInfo& b) {
    char text[160];
    const VocBlock& block = b.block;
    switch (block.type) {
        case VOC_BLOCK_MARKER:
            std::snprintf(text, sizeof text, "value %u", block.marker);
            return text;
        case VOC_BLOCK_REPEAT:
            if (block.repeat_count == VOC_REPEAT_ENDLESS) return "endless";
            // The stored count is the number of plays after the first: 2 prints as "count 2 (3
            // plays)". The endless value has already returned, so it is never counted up here.
            std::snprintf(text, sizeof text, "count %u (%u plays)", block.repeat_count,
                          block.repeat_count + 1u);
            return text;
        case VOC_BLOCK_TEXT:
            // Joined as a string and not formatted into the buffer, so a text longer than its 160
            // bytes is not cut.
            return "\"" + b.text + "\"";
        case VOC_BLOCK_EXTENDED:
            std::snprintf(text, sizeof text, "for the next block: %.3f Hz, %s, %u channel%s",
                          voc_rate_hz(block.rate), codec_name(block.codec), block.channels,
                          block.channels == 1 ? "" : "s");
            return text;
        default:
            break;
    }
    // Blocks that do not play stop here, before the lines that print a rate, frames and seconds.
    if (!b.plays) return is_sound(b) || block.type == VOC_BLOCK_SILENCE ? "not played (unusable format)" : "";
    if (block.type == VOC_BLOCK_SILENCE) {
        std::snprintf(text, sizeof text, "%.3f Hz, %u frames, %.4f s", voc_rate_hz(b.rate),
                      block.silence_frames, b.seconds);
        return text;
    }
    // The format is taken from b and not from b.block: in a voice file a continue block carries no
    // format of its own, and an extended block sets that of the block after it.
    std::snprintf(text, sizeof text, "%.3f Hz, %s, %u channel%s, %lld frames, %.4f s", voc_rate_hz(b.rate),
                  codec_name(b.codec), b.channels, b.channels == 1 ? "" : "s",
                  static_cast<long long>(b.frames), b.seconds);
    return text;
}

}  // namespace

void voc_listing_print_text(const char* path, size_t file_bytes, const VocInfo& info) {
    // The version has its major number in the high byte and its minor number in the low one,
    // printed with two digits: 0x0114 gives 1.20.
    std::printf("%s: %zu bytes, Creative Voice File %u.%02u, check word 0x%04X, first block at %u\n", path,
                file_bytes, info.header.version >> 8, info.header.version & 0xFF, info.header.check_word,
                info.header.data_offset);
    for (const VocBlockInfo& b : info.blocks) {
        // The name column is 15 wide, the length of "sound, own rate", the longest name; a longer
        // one would push the columns after it out of line.
        std::printf("%8lld  type %u %-15s length %8u  %s%s\n", static_cast<long long>(b.block.offset),
                    b.block.type, block_name(b.block.type), b.block.length, block_details(b).c_str(),
                    b.truncated ? "  [runs past the end of the file]" : "");
    }
    if (info.damaged_tail_bytes > 0) {
        std::printf("%8lld  damaged tail: %lld bytes that make no whole block\n",
                    static_cast<long long>(info.damaged_tail_offset),
                    static_cast<long long>(info.damaged_tail_bytes));
    }
    if (!info.has_end_block) std::printf("no end block: the end of the file ends the data\n");
    std::printf("plays %s (repeats played out, an endless one once)\n",
                duration_text(voc_info_played_seconds(info), 4).c_str());
}

void voc_listing_print_json(const char* path, size_t file_bytes, const VocInfo& info) {
    std::printf(
        "{\"file\": %s, \"bytes\": %zu, \"version\": \"%u.%02u\", \"check_word\": %u, \"data_offset\": %u,\n",
        json_text(path).c_str(), file_bytes, info.header.version >> 8, info.header.version & 0xFF,
        info.header.check_word, info.header.data_offset);
    std::printf(" \"blocks\": [");
    for (size_t i = 0; i < info.blocks.size(); ++i) {
        const VocBlockInfo& b = info.blocks[i];
        const VocBlock& block = b.block;
        // The comma goes before each block but the first, as JSON allows none after the last
        // element. Without blocks the array is simply empty.
        std::printf("%s\n  {\"offset\": %lld, \"type\": %u, \"name\": %s, \"length\": %u, \"truncated\": %s",
                    i == 0 ? "" : ",", static_cast<long long>(block.offset), block.type,
                    json_text(block_name(block.type)).c_str(), block.length, b.truncated ? "true" : "false");
        // For these types "plays" is always written, and the format and length keys follow when it
        // is true, so a consumer has to check it first. Silence gets no codec keys.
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
            // The stored count is written for an endless repeat too, so "endless" has to be looked
            // at before the count is used as a number.
            std::printf(", \"count\": %u, \"endless\": %s", block.repeat_count,
                        block.repeat_count == VOC_REPEAT_ENDLESS ? "true" : "false");
        }
        if (block.type == VOC_BLOCK_TEXT) std::printf(", \"text\": %s", json_text(b.text).c_str());
        // The format that an extended block stores for its successor, hence from block and not
        // from b. An unusable one gets no format keys.
        if (block.type == VOC_BLOCK_EXTENDED && block.usable) {
            std::printf(", \"rate_hz\": %.6f, \"channels\": %u, \"codec\": %u", voc_rate_hz(block.rate),
                        block.channels, block.codec);
        }
        std::printf("}");
    }
    // The key is there in either case, with null when the blocks account for the whole file.
    std::printf("],\n \"damaged_tail\": ");
    if (info.damaged_tail_bytes > 0) {
        std::printf("{\"offset\": %lld, \"bytes\": %lld}", static_cast<long long>(info.damaged_tail_offset),
                    static_cast<long long>(info.damaged_tail_bytes));
    } else {
        std::printf("null");
    }
    std::printf(",\n \"end_block\": %s, \"seconds\": %.6f}\n", info.has_end_block ? "true" : "false",
                voc_info_played_seconds(info));
}
