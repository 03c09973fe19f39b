// SPDX-License-Identifier: MIT
// Damaged and hostile voice files through the programs that take them: a
// headless `trelk` run beside a small animation, `flitool voc` listing the
// blocks and `flitool voc` converting to WAV. Every run ends by itself with
// no sanitizer report; a failing flitool says why in one line. trelk refuses
// only a file whose header is no voice file's, with its one message; damage
// after a good header ends the voice where it lies, and the run ends as a
// played-out voice ends it: status 0, nothing printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/built_programs.h"
#include "tests/hardening_fixture.h"
#include "tests/program_run.h"
#include "voc/voc_format.h"
#include "voc/voc_stream.h"
#include "voc/voc_write.h"

namespace {

using Bytes = std::vector<uint8_t>;

const EnvironmentChanges HEADLESS = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
// Far longer than any of these runs takes; reaching it is a hang.
constexpr double RUN_LIMIT_SECONDS = 60;

Bytes sound(size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    return bytes;
}

// A block head with any stated length, followed by `payload`.
Bytes with_block(Bytes file, uint8_t type, uint32_t length, const Bytes& payload) {
    file.push_back(type);
    for (int shift = 0; shift < 24; shift += 8) file.push_back(static_cast<uint8_t>(length >> shift));
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

// What trelk does with the file.
enum class Trelk { PLAYS_WHAT_IT_CAN, REFUSES_THE_HEADER };

struct HostileVoc {
    const char* name;
    Bytes file;
    Trelk trelk = Trelk::PLAYS_WHAT_IT_CAN;
};

std::vector<HostileVoc> hostile_vocs() {
    const Bytes header = voc_file_header();
    const uint8_t tc = voc_time_constant_for(8000);
    std::vector<HostileVoc> cases;
    cases.push_back({"header_only", header});
    cases.push_back({"signature_cut", Bytes(header.begin(), header.begin() + 12), Trelk::REFUSES_THE_HEADER});
    Bytes wrong_check = header;
    wrong_check[24] ^= 0xFF;
    cases.push_back({"wrong_check_word", with_block(wrong_check, VOC_BLOCK_SOUND, 202, Bytes{tc, 0}),
                     Trelk::REFUSES_THE_HEADER});
    Bytes far_offset = header;
    far_offset[20] = 0xFF;
    far_offset[21] = 0xFF;
    cases.push_back({"first_block_past_the_end", far_offset});
    // Lengths that run far past the end of the file.
    Bytes long_sound = {tc, VOC_CODEC_PCM8};
    const Bytes data = sound(300);
    long_sound.insert(long_sound.end(), data.begin(), data.end());
    cases.push_back(
        {"sound_longer_than_the_file", with_block(header, VOC_BLOCK_SOUND, 0xFFFFFF, long_sound)});
    cases.push_back({"sound_too_short_for_its_fields", with_block(header, VOC_BLOCK_SOUND, 1, Bytes{tc})});
    cases.push_back({"unknown_codec", with_block(header, VOC_BLOCK_SOUND, 302, Bytes{tc, 0x55})});
    Bytes ext = {0, 0, 0, 0, 16, 0, VOC_CODEC_PCM16, 0, 0, 0, 0, 0};  // rate 0
    cases.push_back({"type9_zero_rate", with_block(header, VOC_BLOCK_SOUND_EXT, 112, ext)});
    ext = {0x40, 0x1F, 0, 0, 16, 0, VOC_CODEC_PCM16, 0, 0, 0, 0, 0};  // no channels
    cases.push_back({"type9_no_channels", with_block(header, VOC_BLOCK_SOUND_EXT, 112, ext)});
    ext = {0xFF, 0xFF, 0xFF, 0xFF, 8, 200, VOC_CODEC_PCM8, 0, 0, 0, 0, 0};  // huge rate, 200 channels
    cases.push_back({"type9_absurd_format",
                     with_block(with_block(header, VOC_BLOCK_SOUND_EXT, 412, ext), 0, 0, sound(400))});
    cases.push_back({"continue_without_sound", with_block(header, VOC_BLOCK_CONTINUE, 300, sound(300))});
    cases.push_back({"extended_without_sound", with_block(header, VOC_BLOCK_EXTENDED, 4, Bytes{0, 0, 0, 1})});
    cases.push_back({"silence_of_zero_rate", with_block(header, VOC_BLOCK_SILENCE, 3, Bytes{0xFF, 0x0F, 0})});
    cases.push_back({"repeat_end_without_repeat", with_block(header, VOC_BLOCK_REPEAT_END, 0, {})});
    cases.push_back(
        {"text_without_its_end", with_block(header, VOC_BLOCK_TEXT, 0xFFFFFF, Bytes{'a', 'b', 'c'})});
    cases.push_back({"unknown_block_type", with_block(header, 0x7E, 0xFFFFFF, sound(40))});
    // Repeats nested deeper than the driver follows (each plays its body
    // once more than its count; with 1 at every level the sound would last
    // 2 to the 16th times its length, which is long, not wrong).
    Bytes nested = header;
    for (int depth = 0; depth < VOC_REPEAT_DEPTH + 4; ++depth) voc_put_repeat(nested, depth % 8 == 0 ? 1 : 0);
    voc_put_sound(nested, tc, VOC_CODEC_PCM8, sound(40));
    for (int depth = 0; depth < VOC_REPEAT_DEPTH + 4; ++depth) voc_put_repeat_end(nested);
    cases.push_back({"repeats_nested_too_deep", nested});
    Bytes adpcm_cut = header;
    voc_put_sound(adpcm_cut, tc, VOC_CODEC_ADPCM2, sound(1));  // its reference byte and nothing else
    voc_put_continue(adpcm_cut, sound(3));
    cases.push_back({"adpcm_reference_only", adpcm_cut});
    return cases;
}

bool has_sanitizer_report(const ProgramRun& run) {
    for (const std::string* text : {&run.out, &run.err}) {
        if (text->find("Sanitizer") != std::string::npos || text->find("runtime error") != std::string::npos)
            return true;
    }
    return false;
}

class HostileVocRuns : public ::testing::TestWithParam<HostileVoc> {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture_write_file(animation, hardening_animation()));
        ASSERT_TRUE(fixture_write_file(voice, GetParam().file));
    }
    ProgramRun run(const std::vector<std::string>& args, const EnvironmentChanges& changes = {}) const {
        ProgramRun result = run_program(args, changes, dir, RUN_LIMIT_SECONDS);
        EXPECT_NE(result.exit_status, -1) << args[0] << " crashed or hung";
        EXPECT_FALSE(has_sanitizer_report(result)) << result.out << result.err;
        return result;
    }
    void expect_one_line_failure(const ProgramRun& result) const {
        if (result.exit_status > 0) {
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        }
    }

    const std::string dir = fixture_temp_dir();
    const std::string animation = dir + "/small.fli";
    const std::string voice = dir + "/voice.voc";
};

TEST_P(HostileVocRuns, TrelkPlaysOrRefusesAndEnds) {
    const ProgramRun result = run({trelk_program(), animation, voice}, HEADLESS);
    if (GetParam().trelk == Trelk::REFUSES_THE_HEADER) {
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.out, "Open " + voice + " file error\n");
    } else {
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(result.err, "");
}

TEST_P(HostileVocRuns, FlitoolVocListsOrRefuses) {
    expect_one_line_failure(run({flitool_program(), "voc", voice}));
    expect_one_line_failure(run({flitool_program(), "voc", voice, "--json"}));
    const ProgramRun wav = run({flitool_program(), "voc", voice, dir + "/out.wav"});
    expect_one_line_failure(wav);
}

std::string case_name(const ::testing::TestParamInfo<HostileVoc>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Files, HostileVocRuns, ::testing::ValuesIn(hostile_vocs()), case_name);

}  // namespace
