// SPDX-License-Identifier: MIT
// flitool's JSON listings name the file they list: a name in UTF-8 stays as it
// is, and any name at all comes back byte for byte to a JSON reader that undoes
// the escape of stray bytes (Python's surrogateescape).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "tests/built_programs.h"
#include "tests/fli_fixture.h"
#include "tests/json_query.h"
#include "tests/program_run.h"
#include "voc/voc_write.h"

namespace {

std::string hex(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
        out += two;
    }
    return out;
}

struct NameCase {
    const char* what;
    std::string stem;
    bool utf8;  // whether the name must appear in the JSON text unchanged
};

TEST(FlitoolJsonNames, EveryNameComesBackByteForByte) {
    if (!json_reader_present()) GTEST_SKIP() << "python3 reads the JSON";
    const std::string dir = fixture_temp_dir();
    const std::vector<NameCase> cases = {
        {"letters beyond ASCII", "anim \xC3\x84\xC3\x96 \xE5\x8B\x95\xE7\x94\xBB", true},
        {"four-byte sequence", "emoji \xF0\x9F\x8E\xAC", true},
        {"quote, backslash and tab", "a \"b\" \\ c\td", false},
        {"Latin-1 byte", "kn\xE9own", false},
        {"sequence cut short", "cut \xE5\x8B", false},
        {"overlong slash", "over\xC0\xAF", false},
        {"encoded surrogate", "sur\xED\xA0\x80", false},
        {"stray continuation", "\x80\xBF", false},
    };
    const std::vector<uint8_t> samples(800, 0x80);
    const FixtureBytes voc = voc_make_pcm8(8000, samples);
    const FixtureBytes fli = fixture_animation({fixture_test_image(0), fixture_test_image(1)}, 5);
    for (const NameCase& c : cases) {
        for (const auto& [command, suffix, bytes] :
             {std::tuple{"info", ".fli", fli}, std::tuple{"voc", ".voc", voc}}) {
            const std::string path = dir + "/" + c.stem + suffix;
            ASSERT_TRUE(fixture_write_file(path, bytes));
            const ProgramRun run = run_program({flitool_program(), command, "--json", path}, {}, dir);
            ASSERT_EQ(run.exit_status, 0) << c.what << " " << command << ": " << run.err;
            if (c.utf8) {
                EXPECT_NE(run.out.find(path), std::string::npos) << c.what << ":\n" << run.out;
            }
            EXPECT_EQ(json_query(run.out, "d['file'].encode('utf-8', 'surrogateescape').hex()", dir),
                      hex(path) + "\n")
                << c.what << " " << command;
            std::filesystem::remove(path);
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
