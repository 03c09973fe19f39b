// SPDX-License-Identifier: MIT
#include "voc/voc_info.h"

#include <algorithm>

#include "voc/voc_codec.h"
#include "voc/voc_stream.h"

namespace {

// Lists the blocks of a file held in memory and works out how long they play. voc_read_info steps
// from block to block by the stated lengths and settles each sound block's format from its own
// fields, from a type 8 block just before it or, for a continuation, from the last sound block.
// set_sound turns that format and the bytes present into frames. voc_info_played_seconds needs
// only the finished list, whose seconds it adds up through the repeats.
void set_sound(VocBlockInfo& entry, VocRate rate, uint16_t codec, uint8_t channels, bool new_block) {
    entry.plays = voc_codec_known(codec);
    entry.rate = rate;
    entry.codec = codec;
    entry.channels = channels;
    const int64_t samples = voc_codec_sample_count(codec, entry.data_present, new_block);
    // The callers pass 1 or 2 channels, so the division holds; an odd sample left over in stereo
    // is not counted.
    entry.frames = entry.plays ? samples / channels : 0;
}

}  // namespace

bool voc_read_info(const uint8_t* bytes, int64_t size, VocInfo& info) {
    info = VocInfo{};
    if (!voc_check_header(bytes, static_cast<int32_t>(std::min<int64_t>(size, VOC_HEADER_BYTES)),
                          info.header)) {
        return false;
    }
    bool have_format = false;
    VocBlockInfo format{};
    bool extended_pending = false;
    VocBlock extended{};
    int64_t offset = info.header.data_offset;
    while (offset < size) {
        VocBlockInfo entry{};
        const int32_t available = static_cast<int32_t>(std::min<int64_t>(size - offset, VOC_BLOCK_HEAD_MAX));
        const bool parsed = voc_parse_block(bytes + offset, available, offset, entry.block);
        const VocBlock& block = entry.block;
        // A known type that overruns the file is kept and marked truncated below; only an unknown
        // one is taken for damage.
        if (!parsed || (block.type > VOC_BLOCK_SOUND_EXT && block.next_offset > size)) {
            info.damaged_tail_offset = offset;
            info.damaged_tail_bytes = size - offset;
            break;
        }
        if (block.type == VOC_BLOCK_END) {
            info.has_end_block = true;
            info.blocks.push_back(entry);
            break;
        }
        entry.truncated = block.next_offset > size;
        // Cuts the sound at the end of the file: a type 1 block at 900 stating 200 bytes in a file
        // of 1000 has its data at 906, so 94 bytes are present.
        const int64_t data_end = std::min<int64_t>(block.data_offset + block.data_length, size);
        entry.data_present = block.usable ? std::max<int64_t>(0, data_end - block.data_offset) : 0;
        // A type 8 block counts only for the block right after it. The flag is cleared on each
        // pass, so a marker or a silence in between cancels it.
        const bool extended_here = extended_pending;
        extended_pending = false;
        if (block.usable) {
            switch (block.type) {
                case VOC_BLOCK_SOUND:
                    if (extended_here) {
                        set_sound(entry, extended.rate, extended.codec, extended.channels, true);
                    } else {
                        set_sound(entry, block.rate, block.codec, block.channels, true);
                    }
                    // An unknown codec clears the format, so that a continuation after it does not
                    // play in the format of some earlier block.
                    have_format = entry.plays;
                    format = entry;
                    break;
                case VOC_BLOCK_SOUND_EXT:
                    set_sound(entry, block.rate, block.codec, block.channels, true);
                    have_format = entry.plays;
                    format = entry;
                    break;
                case VOC_BLOCK_CONTINUE:
                    // Passes false because a continuation has no reference byte. `format` stays as
                    // it is, so a chain of continuations, even across a silence, goes back to the
                    // same sound block.
                    if (have_format) set_sound(entry, format.rate, format.codec, format.channels, false);
                    break;
                case VOC_BLOCK_SILENCE:
                    entry.plays = true;
                    entry.rate = block.rate;
                    entry.channels = 1;
                    entry.frames = block.silence_frames;
                    break;
                case VOC_BLOCK_EXTENDED:
                    extended_pending = true;
                    extended = block;
                    break;
                case VOC_BLOCK_TEXT: {
                    const int64_t text_end = std::min<int64_t>(offset + 4 + block.length, size);
                    const auto* first = reinterpret_cast<const char*>(bytes + offset + 4);
                    const auto* last = reinterpret_cast<const char*>(bytes + text_end);
                    entry.text.assign(first, std::find(first, last, '\0'));
                    break;
                }
                default:
                    break;
            }
        } else if (block.type == VOC_BLOCK_SOUND || block.type == VOC_BLOCK_SOUND_EXT) {
            have_format = false;
        }
        if (entry.plays && entry.rate.num != 0) {
            entry.seconds = static_cast<double>(entry.frames) / voc_rate_hz(entry.rate);
        }
        info.blocks.push_back(entry);
        // For a truncated block this lies past `size` and ends the loop, so such a block is the
        // last one listed.
        offset = block.next_offset;
    }
    return true;
}

// Keeps a stack of open repeats; closing one adds its seconds times its plays to the level around
// it. A stretch of 1.5 seconds with repeat count 2 plays 3 times and adds 4.5, and an outer repeat
// multiplies that again.
double voc_info_played_seconds(const VocInfo& info) {
    // One level per open repeat: the seconds of its stretch so far and its plays.
    struct Level {
        double seconds;
        double plays;
    };
    std::vector<Level> levels = {{0, 1}};
    int too_deep = 0;
    for (const VocBlockInfo& entry : info.blocks) {
        const VocBlock& block = entry.block;
        if (!block.usable) continue;
        if (block.type == VOC_BLOCK_REPEAT) {
            // The bottom level is the file itself, so VOC_REPEAT_DEPTH repeats can be open above
            // it. Deeper ones are only counted, which keeps their end blocks from closing an outer
            // repeat; what they hold plays once within the innermost open level.
            if (static_cast<int>(levels.size()) > VOC_REPEAT_DEPTH) {
                ++too_deep;
            } else {
                const bool endless = block.repeat_count == VOC_REPEAT_ENDLESS;
                levels.push_back({0, endless ? 1.0 : block.repeat_count + 1.0});
            }
        } else if (block.type == VOC_BLOCK_REPEAT_END) {
            if (too_deep > 0) {
                --too_deep;
            } else if (levels.size() > 1) {
                const Level done = levels.back();
                levels.pop_back();
                levels.back().seconds += done.seconds * done.plays;
            }
        } else if (entry.plays) {
            levels.back().seconds += entry.seconds;
        }
    }
    double seconds = 0;
    // A repeat that was never closed adds its stretch once, since the plays are applied only at
    // its end block.
    for (const Level& level : levels) seconds += level.seconds;
    return seconds;
}
