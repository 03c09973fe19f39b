// SPDX-License-Identifier: MIT
// libtrelk's FLIC writer: what it writes, read back by flitool dump; the
// header's speed and size; a file already at the path kept whole until the
// new one is complete, and nothing left beside it; codes for bad arguments,
// calls out of order and a disk that fills up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/built_programs.h"
#include "tests/fli_fixture.h"
#include "tests/program_run.h"
#include "trelk/trelk.h"

namespace {

namespace fs = std::filesystem;

// Drives the FLIC writer through create, add frame, finish and abandon, and checks what ends up on
// disk. The tests draw pictures whose pixels can be made again at will, hand them to the writer,
// and hold the header fields and flitool's decoded output against those same pictures. The target
// files sit in a folder of their own, so that its listing shows whether a writer left anything
// beside them. Write failures are provoked in a forked child, because the size limit behind them
// holds for a whole process.
struct Picture {
    int32_t width;
    int32_t height;
    size_t line_bytes;
    std::vector<uint8_t> lines;  // height lines of line_bytes, the room after width filled with noise
    std::vector<uint8_t> map;    // 8-bit levels
    // Steps from line to line by line_bytes, not by width: with lines of 333 bytes, pixel (2, 1)
    // is byte 335. An x of width or more reads the noise in the room after the line.
    uint8_t at(int32_t x, int32_t y) const { return lines[static_cast<size_t>(y) * line_bytes + x]; }
};

// Frame `k`: bands, noise and a square that moves with k; a map whose
// levels use all 8 bits and change with k.
Picture picture(int32_t width, int32_t height, size_t line_bytes, int k) {
    Picture p{width, height, line_bytes, std::vector<uint8_t>(line_bytes * height),
              std::vector<uint8_t>(768)};
    // The seed depends on k alone, so the same arguments give the same bytes in each call, while
    // neighbouring frames get different noise.
    std::mt19937 random(static_cast<unsigned>(k + 1));
    for (int32_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < line_bytes; ++x) {
            const auto xi = static_cast<int32_t>(x);
            // The rules from here on override each other in order, so the last one that applies
            // wins. A plain line takes its band's value: y = 40 gives 40 / 8 * 3 = 15.
            uint8_t v = static_cast<uint8_t>(y / 8 * 3);
            if (y % 16 > 11) v = static_cast<uint8_t>(random());
            if (xi >= 4 * k && xi < 4 * k + 20 && y >= 10 && y < 30) v = 250;
            // A writer that took line_bytes for the width, or stepped through the lines by width,
            // would put this noise in the file, and the comparison with the dump would fail.
            if (xi >= width) v = static_cast<uint8_t>(random());  // never to be written
            p.lines[static_cast<size_t>(y) * line_bytes + x] = v;
        }
    }
    // Only the first level of each group of three moves with k. Entry 3 goes 21, 22, 23, 24 over
    // frames 0 to 3, which in FLI's 6 bits is 5, 5, 5, 6, so a change of the map may also vanish
    // in the file.
    for (int i = 0; i < 768; ++i)
        p.map[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + k * (i % 3 == 0));
    return p;
}

// What flitool dump gives for the picture: its pixels, then the map in the
// file's levels (the top 6 bits for FLI).
std::string dump_state(const Picture& p, bool fli) {
    // Pixels are fetched through at(), which leaves out the room after width, so pictures with
    // different line_bytes but equal pixels give the same state.
    std::string state;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) state.push_back(static_cast<char>(p.at(x, y)));
    for (uint8_t level : p.map) state.push_back(static_cast<char>(fli ? level >> 2 : level));
    return state;
}

// temp_ is the root that TearDown removes with all it holds. dir_ lies inside it and takes only
// the files the tests and the writer put there, which folder_names() relies on.
class FlicWriteApi : public ::testing::Test {
protected:
    // Outputs go in a folder of their own: flitool's runs keep their
    // output files in the temporary folder.
    void SetUp() override {
        temp_ = fixture_temp_dir();
        dir_ = temp_ + "/out";
        fs::create_directory(dir_);
    }
    void TearDown() override { fs::remove_all(temp_); }
    ProgramRun flitool(std::vector<std::string> args) {
        args.insert(args.begin(), flitool_program());
        return run_program(args, {}, temp_, 60);
    }
    // Names in the folder, so that a test sees what was left beside a file.
    std::vector<std::string> folder_names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives names in no set order; sorted, they can be compared with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string temp_;
    std::string dir_;
};

TEST_F(FlicWriteApi, WhatIsWrittenReadsBackFrameByFrameWithTheRingFrame) {
    struct Case {
        const char* name;
        int variant;
        int32_t width, height;
        size_t line_bytes;
        double frame_ms;
        // FLI counts in steps of 1/70 s: 70 ms is 4.9 steps, stored as 5, and 14 ms is 0.98,
        // stored as 1. FLC counts whole milliseconds, so 40.4 is stored as 40.
        uint32_t header_speed;  // in the file's unit
    } cases[] = {
        {"FLI", TRELK_FLIC_FLI, 320, 200, 320, 70, 5},
        {"FLI with room between lines", TRELK_FLIC_FLI, 320, 200, 333, 14, 1},
        {"FLC of an odd size", TRELK_FLIC_FLC, 101, 37, 101, 40.4, 40},
        {"FLC with room between lines", TRELK_FLIC_FLC, 64, 48, 80, 1000, 1000},
    };
    for (const Case& c : cases) {
        // Two cases share each name, so the second of a pair replaces the first one's file, and
        // the listing at the end has two names rather than four.
        const std::string path = dir_ + "/out" + (c.variant == TRELK_FLIC_FLI ? ".fli" : ".flc");
        trelk_flic_writer* writer = nullptr;
        ASSERT_EQ(trelk_flic_create(path.c_str(), c.variant, c.width, c.height, c.frame_ms, &writer),
                  TRELK_OK)
            << c.name;
        std::vector<Picture> pictures;
        for (int k = 0; k < 4; ++k) {
            pictures.push_back(picture(c.width, c.height, c.line_bytes, k));
            ASSERT_EQ(trelk_flic_add_frame(writer, pictures.back().lines.data(), c.line_bytes,
                                           pictures.back().map.data()),
                      TRELK_OK)
                << c.name << " frame " << k;
        }
        // The same picture twice is a frame of its own.
        pictures.push_back(pictures.back());
        ASSERT_EQ(trelk_flic_add_frame(writer, pictures.back().lines.data(), c.line_bytes,
                                       pictures.back().map.data()),
                  TRELK_OK);
        ASSERT_EQ(trelk_flic_finish(writer), TRELK_OK) << c.name;

        FixtureBytes file;
        ASSERT_TRUE(fixture_read_file(path, &file));
        EXPECT_EQ(fixture_u32_at(file, 0), file.size()) << c.name;
        EXPECT_EQ(fixture_u16_at(file, 4), c.variant == TRELK_FLIC_FLI ? 0xAF11 : 0xAF12) << c.name;
        // The count is the five pictures added. The ring frame that closes the loop is in the file
        // but not in this field.
        EXPECT_EQ(fixture_u16_at(file, 6), pictures.size()) << c.name;
        EXPECT_EQ(fixture_u16_at(file, 8), c.width) << c.name;
        EXPECT_EQ(fixture_u16_at(file, 10), c.height) << c.name;
        // The speed sits at offset 16 in both variants, but is 16 bits wide in FLI and 32 in FLC.
        EXPECT_EQ(c.variant == TRELK_FLIC_FLI ? fixture_u16_at(file, 16) : fixture_u32_at(file, 16),
                  c.header_speed)
            << c.name;

        const ProgramRun dump = flitool({"dump", path});
        ASSERT_EQ(dump.exit_status, 0) << c.name << ": " << dump.err;
        const bool fli = c.variant == TRELK_FLIC_FLI;
        // One record of the dump is a whole picture and its map: 101 * 37 + 768 = 4,505 bytes for
        // the odd-sized FLC, so its six records make 27,030.
        const size_t state_bytes = static_cast<size_t>(c.width * c.height) + 768;
        ASSERT_EQ(dump.out.size(), (pictures.size() + 1) * state_bytes) << c.name;
        for (size_t record = 0; record <= pictures.size(); ++record) {
            // After the last frame the ring frame brings back the first.
            const Picture& want = pictures[record % pictures.size()];
            // Wrapped in EXPECT_TRUE so that a difference prints the record's number and not two
            // states of many thousand bytes.
            EXPECT_TRUE(dump.out.compare(record * state_bytes, state_bytes, dump_state(want, fli)) == 0)
                << c.name << ": record " << record;
        }
    }
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"out.flc", "out.fli"}));
}

TEST_F(FlicWriteApi, AFileAtThePathIsReplacedOnlyWhenTheNewOneIsComplete) {
    const std::string path = dir_ + "/kept.flc";
    const FixtureBytes before{'o', 'l', 'd'};
    ASSERT_TRUE(fixture_write_file(path, before));
    // The mode is set by hand so that the check after the replacement can tell a mode carried over
    // from the default of a new file.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const Picture p = picture(32, 16, 32, 0);
    // Counts names as well as comparing bytes, so a file left beside the old one fails too. An
    // ASSERT in here leaves only the lambda; the test itself goes on.
    const auto still_there = [&](const char* when, size_t names = 1) {
        FixtureBytes now;
        ASSERT_TRUE(fixture_read_file(path, &now)) << when;
        EXPECT_TRUE(now == before) << when;
        EXPECT_EQ(folder_names().size(), names) << when;
    };

    trelk_flic_writer* writer = nullptr;
    ASSERT_EQ(trelk_flic_create(path.c_str(), TRELK_FLIC_FLC, 32, 16, 40, &writer), TRELK_OK);
    ASSERT_EQ(trelk_flic_add_frame(writer, p.lines.data(), 32, p.map.data()), TRELK_OK);
    still_there("while writing: the new file is beside the old", 2);
    trelk_flic_abandon(writer);
    still_there("after abandoning");

    ASSERT_EQ(trelk_flic_create(path.c_str(), TRELK_FLIC_FLC, 32, 16, 40, &writer), TRELK_OK);
    // The refused finish also ends the writer: no abandon follows, and the folder must be back to
    // one name.
    EXPECT_EQ(trelk_flic_finish(writer), TRELK_ERR_STATE) << "no frame was added";
    still_there("after finishing without frames");

    ASSERT_EQ(trelk_flic_create(path.c_str(), TRELK_FLIC_FLC, 32, 16, 40, &writer), TRELK_OK);
    ASSERT_EQ(trelk_flic_add_frame(writer, p.lines.data(), 32, p.map.data()), TRELK_OK);
    ASSERT_EQ(trelk_flic_finish(writer), TRELK_OK);
    FixtureBytes after;
    ASSERT_TRUE(fixture_read_file(path, &after));
    EXPECT_EQ(fixture_u16_at(after, 4), 0xAF12);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"kept.flc"});
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u) << "the file keeps the mode it had";

    // Through a link the file it points to is replaced; the link stays.
    const std::string link = dir_ + "/link.flc";
    // The target is relative to the link's own folder, so the writer has to resolve it from there
    // and not from the working directory.
    fs::create_symlink("kept.flc", link);
    // Written as FLI so that the type word at the old path changes from 0xAF12 to 0xAF11, which
    // proves the write went through the link. The variant comes from the argument, whatever the
    // name ends in.
    ASSERT_EQ(trelk_flic_create(link.c_str(), TRELK_FLIC_FLI, 320, 200, 70, &writer), TRELK_OK);
    const Picture full = picture(320, 200, 320, 1);
    ASSERT_EQ(trelk_flic_add_frame(writer, full.lines.data(), 320, full.map.data()), TRELK_OK);
    ASSERT_EQ(trelk_flic_finish(writer), TRELK_OK);
    EXPECT_TRUE(fs::is_symlink(link));
    ASSERT_TRUE(fixture_read_file(path, &after));
    EXPECT_EQ(fixture_u16_at(after, 4), 0xAF11);
}

// Names as long as the file system takes: the file written beside them must
// have a name that fits too, new or replacing.
TEST_F(FlicWriteApi, NamesOfTheLongestLengthAreWrittenAndReplaced) {
    // 251 + 4 = 255 bytes, the usual limit for one name. A working name made by adding a suffix to
    // this one would be refused.
    const std::string name = std::string(251, 'n') + ".flc";
    const std::string path = dir_ + "/" + name;
    const Picture p = picture(32, 16, 32, 0);
    for (const char* when : {"new", "replacing"}) {
        trelk_flic_writer* writer = nullptr;
        ASSERT_EQ(trelk_flic_create(path.c_str(), TRELK_FLIC_FLC, 32, 16, 40, &writer), TRELK_OK) << when;
        ASSERT_EQ(trelk_flic_add_frame(writer, p.lines.data(), 32, p.map.data()), TRELK_OK) << when;
        ASSERT_EQ(trelk_flic_finish(writer), TRELK_OK) << when;
        EXPECT_EQ(folder_names(), std::vector<std::string>{name}) << when;
    }
}

// Child processes, so that the file size limit stays theirs: codes of the
// steps of a writer whose file may not grow past `limit` bytes.
std::vector<int> steps_under_limit(const std::string& path, rlim_t limit) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // Going past the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write fails with an error instead, and the writer can report it.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit bound{limit, limit};
        // A 1 that stays marks a step that was not reached.
        int codes[5] = {1, 1, 1, 1, 1};
        if (setrlimit(RLIMIT_FSIZE, &bound) == 0) {
            trelk_flic_writer* writer = nullptr;
            codes[0] = trelk_flic_create(path.c_str(), TRELK_FLIC_FLC, 200, 100, 40, &writer);
            // A failed frame does not stop the loop: the codes of the calls after a failure are
            // part of what is tested. Only a failed create does, as there is no writer then.
            for (int k = 0; k < 3 && codes[0] == TRELK_OK; ++k) {
                const Picture p = picture(200, 100, 200, k);
                codes[1 + k] = trelk_flic_add_frame(writer, p.lines.data(), 200, p.map.data());
            }
            if (codes[0] == TRELK_OK) codes[4] = trelk_flic_finish(writer);
        }
        const bool sent = write(channel[1], codes, sizeof codes) == static_cast<ssize_t>(sizeof codes);
        // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
        // which could otherwise print the test output twice.
        _exit(sent ? 0 : 1);
    }
    // The parent must drop its own writing end, or the read below would wait for ever if the child
    // died without sending.
    close(channel[1]);
    std::vector<int> codes(5, 1);
    if (read(channel[0], codes.data(), sizeof(int) * 5) != static_cast<ssize_t>(sizeof(int) * 5))
        codes.clear();
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return codes;
}

TEST_F(FlicWriteApi, AFullDiskFailsTheWriteAndEveryStepAfterIt) {
    const std::string path = dir_ + "/full.flc";
    const FixtureBytes before{'k', 'e', 'p', 't'};
    ASSERT_TRUE(fixture_write_file(path, before));
    // 100 bytes cannot hold the 128-byte FLIC header, so create fails already. 1,000 bytes hold
    // the header but not the first frame, whose 24 noise lines of 200 pixels alone are over 4,000
    // bytes; each call after that reports the broken state.
    struct Case {
        rlim_t limit;
        std::vector<int> codes;
    } cases[] = {
        {100, {TRELK_ERR_WRITE, 1, 1, 1, 1}},
        {1000, {TRELK_OK, TRELK_ERR_WRITE, TRELK_ERR_STATE, TRELK_ERR_STATE, TRELK_ERR_STATE}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(steps_under_limit(path, c.limit), c.codes) << c.limit;
        FixtureBytes now;
        ASSERT_TRUE(fixture_read_file(path, &now));
        EXPECT_TRUE(now == before) << c.limit;
        EXPECT_EQ(folder_names(), std::vector<std::string>{"full.flc"}) << c.limit;
    }
    // The same steps with room to spare.
    EXPECT_EQ(steps_under_limit(path, 1 << 20), std::vector<int>(5, TRELK_OK));
}

TEST_F(FlicWriteApi, BadArgumentsAndPathsGiveCodesAndNoWriter) {
    const std::string path = dir_ + "/x.flc";
    // 500,000 ms is 35,000 steps of 1/70 s, above the 32,767 that a signed 16-bit number holds. A
    // height of 0 shares its code with a picture that is too wide.
    struct Case {
        const char* name;
        const char* path;
        int variant;
        int32_t width, height;
        double frame_ms;
        int code;
    } cases[] = {
        {"FLI of another size", path.c_str(), TRELK_FLIC_FLI, 640, 480, 70, TRELK_ERR_ARGUMENT},
        {"FLI speed past its steps", path.c_str(), TRELK_FLIC_FLI, 320, 200, 500000, TRELK_ERR_ARGUMENT},
        {"unknown variant", path.c_str(), TRELK_FLIC_FLX, 320, 200, 70, TRELK_ERR_ARGUMENT},
        {"negative speed", path.c_str(), TRELK_FLIC_FLC, 320, 200, -1, TRELK_ERR_ARGUMENT},
        {"no speed", path.c_str(), TRELK_FLIC_FLC, 320, 200, std::nan(""), TRELK_ERR_ARGUMENT},
        {"FLC too wide", path.c_str(), TRELK_FLIC_FLC, 4097, 10, 70, TRELK_ERR_TOO_LARGE},
        {"FLC empty", path.c_str(), TRELK_FLIC_FLC, 10, 0, 70, TRELK_ERR_TOO_LARGE},
        {"no path", nullptr, TRELK_FLIC_FLC, 10, 10, 70, TRELK_ERR_ARGUMENT},
        {"a folder at the path", dir_.c_str(), TRELK_FLIC_FLC, 10, 10, 70, TRELK_ERR_CREATE},
        {"a missing folder", "/nonexistent-folder/x.flc", TRELK_FLIC_FLC, 10, 10, 70, TRELK_ERR_CREATE},
    };
    for (const Case& c : cases) {
        // Starts as some address that is not null, and is never followed, so that the null check
        // below proves create cleared it.
        trelk_flic_writer* writer = reinterpret_cast<trelk_flic_writer*>(&writer);
        EXPECT_EQ(trelk_flic_create(c.path, c.variant, c.width, c.height, c.frame_ms, &writer), c.code)
            << c.name;
        EXPECT_EQ(writer, nullptr) << c.name;
    }
    EXPECT_TRUE(folder_names().empty());
    EXPECT_EQ(trelk_flic_create(path.c_str(), TRELK_FLIC_FLC, 10, 10, 70, nullptr), TRELK_ERR_ARGUMENT);

    trelk_flic_writer* writer = nullptr;
    ASSERT_EQ(trelk_flic_create(path.c_str(), TRELK_FLIC_FLC, 10, 10, 70, &writer), TRELK_OK);
    const Picture p = picture(10, 10, 10, 0);
    // Lines of 9 bytes cannot hold a width of 10.
    EXPECT_EQ(trelk_flic_add_frame(writer, p.lines.data(), 9, p.map.data()), TRELK_ERR_ARGUMENT);
    EXPECT_EQ(trelk_flic_add_frame(writer, nullptr, 10, p.map.data()), TRELK_ERR_ARGUMENT);
    EXPECT_EQ(trelk_flic_add_frame(writer, p.lines.data(), 10, nullptr), TRELK_ERR_ARGUMENT);
    EXPECT_EQ(trelk_flic_add_frame(nullptr, p.lines.data(), 10, p.map.data()), TRELK_ERR_ARGUMENT);
    // Bad arguments wrote nothing: the writer goes on.
    EXPECT_EQ(trelk_flic_add_frame(writer, p.lines.data(), 10, p.map.data()), TRELK_OK);
    EXPECT_EQ(trelk_flic_finish(writer), TRELK_OK);
    EXPECT_EQ(trelk_flic_finish(nullptr), TRELK_ERR_ARGUMENT);
    trelk_flic_abandon(nullptr);
}

}  // namespace
