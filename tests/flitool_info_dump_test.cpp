// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/built_programs.h"
#include "tests/fli_fixture.h"
#include "tests/json_query.h"
#include "tests/program_run.h"

namespace {

// Runs the built flitool program on FLI files assembled in memory and checks the exit status,
// error text and output of its dump and info commands. Each test takes bytes from the fixture
// builders, saves them through write() and starts the program through flitool(). A dump is read
// back as a row of equal blocks, 64,000 pixel bytes and then 768 colour bytes, so the length of
// the output alone tells how many records were played. The info listing is compared with sizes
// measured while the file was built, and its JSON form is read through json_query.
constexpr size_t STATE_BYTES = 64000 + 768;

class FlitoolTest : public ::testing::Test {
protected:
    // GoogleTest runs SetUp and TearDown around each test, so files written by one test are gone
    // before the next, and tests may reuse names such as known.fli.
    void SetUp() override { dir_ = fixture_temp_dir(); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Uses EXPECT and not ASSERT because a fatal assertion can only stand in a function returning
    // void. After a failed write the path is still returned and the test goes on.
    std::string write(const std::string& name, const FixtureBytes& bytes) {
        std::string path = dir_ + "/" + name;
        EXPECT_TRUE(fixture_write_file(path, bytes));
        return path;
    }
    ProgramRun flitool(std::vector<std::string> args) {
        // The list is taken by value so that the program's path can go in front; callers pass the
        // command and its operands only.
        args.insert(args.begin(), flitool_program());
        return run_program(args, {}, dir_, 60);
    }
    std::string dir_;
};

std::vector<FixtureImage> test_images(int n) {
    std::vector<FixtureImage> images;
    for (int i = 0; i < n; ++i) images.push_back(fixture_test_image(i));
    return images;
}

// State `index` of a dump: pixels then colours.
FixtureBytes state(const std::string& out, size_t index) {
    // The output must hold at least index + 1 states, or the iterators run past its end, so
    // callers assert the size first. State 2, for example, is bytes 129,536 up to 194,304.
    return FixtureBytes(out.begin() + static_cast<long>(index * STATE_BYTES),
                        out.begin() + static_cast<long>((index + 1) * STATE_BYTES));
}

FixtureBytes state_of(const FixtureImage& image) {
    FixtureBytes out = image.pixels;
    fixture_append(out, image.colors);
    return out;
}

TEST_F(FlitoolTest, DumpWritesTheStateAfterEveryRecordInFileOrder) {
    std::vector<FixtureImage> images = test_images(4);
    std::string path = write("anim.fli", fixture_animation(images, 5));
    ProgramRun run = flitool({"dump", path});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    // This has to be fatal: the loop below slices five states out of the output. Four pictures and
    // the ring frame make 5 x 64,768 = 323,840 bytes.
    ASSERT_EQ(run.out.size(), 5 * STATE_BYTES);
    for (size_t record = 0; record < 5; ++record) {
        // Frames 1 to 4, then the ring frame brings back frame 1.
        EXPECT_TRUE(state(run.out, record) == state_of(images[record % 4])) << "record " << record + 1;
    }
}

TEST_F(FlitoolTest, DumpStartsFromAnAllZeroScreen) {
    // Record 1 is a bare 16-byte frame header with no chunks, so it changes nothing and the first
    // state dumped is the one playing starts from. Record 2 then holds a single copy chunk.
    FixtureBytes copy_record = fixture_frame({fixture_chunk(16, fixture_copy(fixture_test_image(1).pixels))});
    std::string path =
        write("empty-first.fli", fixture_file(2, 5, {fixture_frame_header(16, 0), copy_record}));
    ProgramRun run = flitool({"dump", path});
    EXPECT_EQ(run.exit_status, 0);
    ASSERT_EQ(run.out.size(), 2 * STATE_BYTES);
    EXPECT_TRUE(state(run.out, 0) == FixtureBytes(STATE_BYTES, 0));
    // The copy changes the pixels only; the colour map stays all zero.
    FixtureBytes want = fixture_test_image(1).pixels;
    fixture_append(want, FixtureBytes(768, 0));
    EXPECT_TRUE(state(run.out, 1) == want);
}

// One file for dump and how the run must end. The err text leaves out the "flitool dump: PATH: "
// prefix, which the loop adds, and an empty err means that nothing may be printed. The states are
// counted on failing runs too.
struct DumpEnd {
    const char* name;
    FixtureBytes file;
    int exit_status;
    const char* err;
    size_t states;
};

// States of the records before a bad one must still come out, so a failing case expects both an
// error and output. The number in the message is that of the record that failed, one more than the
// states written.
TEST_F(FlitoolTest, DumpStopsAtTheEndOfTheFileOrAtTheFirstBadRecord) {
    std::vector<FixtureImage> images = test_images(3);
    FixtureBytes whole = fixture_animation(images, 5);
    FixtureBytes no_ring = fixture_animation(images, 5, FixturePixelChunk::LC, false);
    FixtureBytes black = fixture_frame({fixture_chunk(13, {})});
    FixtureBytes trailing = whole;
    // Five bytes cannot hold a 16-byte frame header, so these count as a record 5 cut short.
    fixture_append(trailing, FixtureBytes(5, 0));
    FixtureBytes extra = whole;
    fixture_append(extra, black);
    FixtureBytes damaged = no_ring;
    // The header is complete and only its magic is wrong, so this ends in the "damaged" error and
    // not in the "too short" one.
    fixture_append(damaged, fixture_frame_header(16, 0, 0xBEEF));
    // The 70,000 body bytes are really appended, so the file is long enough and the record fails
    // for its size alone. The black record before it still gives one state.
    FixtureBytes huge = fixture_file(1, 5, {black, fixture_frame_header(16 + 70000, 1)});
    fixture_append(huge, FixtureBytes(70000, 0));
    const DumpEnd cases[] = {
        {"whole file", whole, 0, "", 4},
        {"no ring frame: still ends after a record", no_ring, 0, "", 3},
        {"a record after the ring frame is dumped too", extra, 0, "", 5},
        {"header alone", fixture_file_header(1, 5, 128), 0, "", 0},
        {"cut in the middle of the last record", FixtureBytes(whole.begin(), whole.end() - 7), 1,
         "frame 4: File too short\n", 3},
        {"bytes after the last record", trailing, 1, "frame 5: File too short\n", 4},
        {"a record that is not a frame", damaged, 1, "frame 4: File internally damaged\n", 3},
        {"a body no block can hold", huge, 1, "frame 2: Out of memory\n", 1},
        {"a header of another magic", fixture_file_header(1, 5, 128, 320, 200, 0xAF13), 1,
         "Not correct type of file\n", 0},
        {"a short header", FixtureBytes(whole.begin(), whole.begin() + 100), 1, "Not correct type of file\n",
         0},
    };
    for (const DumpEnd& c : cases) {
        const std::string path = write("case.fli", c.file);
        ProgramRun run = flitool({"dump", path});
        EXPECT_EQ(run.exit_status, c.exit_status) << c.name;
        // The command and the file come before the library's text.
        EXPECT_EQ(run.err, *c.err == 0 ? std::string() : "flitool dump: " + path + ": " + c.err) << c.name;
        // An exact length also rules out a partly written state: the file cut in its last record
        // must give 3 x 64,768 = 194,304 bytes and no more.
        EXPECT_EQ(run.out.size(), c.states * STATE_BYTES) << c.name;
    }
    ProgramRun missing = flitool({"dump", dir_ + "/missing.fli"});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.err, "flitool dump: " + dir_ + "/missing.fli: Can't find file\n");
    // Without a file operand only failure is asked for; neither the status value nor the text is
    // fixed here.
    EXPECT_NE(flitool({"dump"}).exit_status, 0);
}

// A three-frame file with known record sizes.
struct KnownFile {
    FixtureBytes bytes;
    // Whole records in file order, the ring frame's included, each counting its 16-byte header.
    // Added to the 128 bytes of the file header they give the length of the file.
    std::vector<size_t> record_sizes;
    // Indexed by record and then by chunk; each size counts the chunk's 6-byte header, so a copy
    // chunk is 64,006.
    std::vector<std::vector<size_t>> chunk_sizes;
};

KnownFile known_file() {
    std::vector<FixtureImage> images = test_images(3);
    KnownFile known;
    std::vector<FixtureBytes> records;
    // Sizes are measured on the bytes just built, so the expected listing does not depend on what
    // flitool reports. The empty row added to chunk_sizes must come before the loop, which fills
    // the last row.
    auto add = [&](const std::vector<FixtureBytes>& chunks) {
        records.push_back(fixture_frame(chunks));
        known.record_sizes.push_back(records.back().size());
        known.chunk_sizes.emplace_back();
        for (const FixtureBytes& chunk : chunks) known.chunk_sizes.back().push_back(chunk.size());
    };
    add({fixture_chunk(11, fixture_color_full(images[0].colors)),
         fixture_chunk(15, fixture_brun(images[0].pixels), true)});
    add({fixture_chunk(12, fixture_lc(images[0].pixels, images[1].pixels), true)});
    add({fixture_chunk(11, fixture_color_delta(images[1].colors, images[2].colors), true),
         fixture_chunk(16, fixture_copy(images[2].pixels))});
    add({fixture_chunk(13, {}), fixture_chunk(15, fixture_brun(images[0].pixels), true),
         fixture_chunk(11, fixture_color_full(images[0].colors))});
    // The frame count is 3 although four records are passed, which makes the fourth the ring
    // frame.
    known.bytes = fixture_file(3, 5, records);
    return known;
}

TEST_F(FlitoolTest, InfoListsHeaderRecordsRingFrameAndPlayTime) {
    KnownFile known = known_file();
    std::string path = write("known.fli", known.bytes);
    ProgramRun run = flitool({"info", path});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    const std::string& out = run.out;
    EXPECT_NE(out.find("header: size " + std::to_string(known.bytes.size()) +
                       ", magic 0xAF11, frames 3, width 320, height 200, depth 8, flags 3, speed 5\n"),
              std::string::npos)
        << out;
    // The names follow the order of the add() calls in known_file() and must change with them.
    // Shorter rows are filled up with null pointers, which are not reached because the inner loop
    // stops at the record's chunk count.
    const char* names[4][3] = {{"FLI_COLOR", "FLI_BRUN"},
                               {"FLI_LC"},
                               {"FLI_COLOR", "FLI_COPY"},
                               {"FLI_BLACK", "FLI_BRUN", "FLI_COLOR"}};
    // Records start right after the 128-byte file header and follow each other without gaps, so a
    // running sum of their sizes gives every offset.
    size_t offset = 128;
    for (size_t r = 0; r < 4; ++r) {
        std::string line = "record " + std::to_string(r + 1) + ": offset " + std::to_string(offset) +
                           ", size " + std::to_string(known.record_sizes[r]) + ", chunks " +
                           std::to_string(known.chunk_sizes[r].size());
        for (size_t k = 0; k < known.chunk_sizes[r].size(); ++k) {
            line += (k == 0 ? ": " : ", ") + std::string(names[r][k]) + " " +
                    std::to_string(known.chunk_sizes[r][k]);
        }
        // The newline is part of the text searched for, so a ring mark on one of the first three
        // records would break the match.
        line += r == 3 ? " (ring frame)\n" : "\n";
        EXPECT_NE(out.find(line), std::string::npos) << "want " << line << "in\n" << out;
        offset += known.record_sizes[r];
    }
    EXPECT_NE(out.find("ring frame: present (4 records for 3 frames)\n"), std::string::npos) << out;
    // 3 frames x 5 x 65 = 975 clock units at 4,661.3 a second.
    EXPECT_NE(out.find("play time: 3 frames x 325 clock units = 975 units = 0.209 s per pass\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;
}

struct WarningCase {
    const char* name;
    FixtureBytes file;
    // Text to be found anywhere in the listing. Some cases give a plain listing line, or several
    // lines in a row to fix their order.
    const char* warning;
};

TEST_F(FlitoolTest, InfoWarnsAboutAnythingOdd) {
    KnownFile known = known_file();
    FixtureBytes wrong_size = known.bytes;
    // Flipping the lowest bit makes the size field wrong by exactly one, whatever the file's
    // length is.
    wrong_size[0] ^= 1;
    FixtureBytes trailing = known.bytes;
    fixture_append(trailing, FixtureBytes(9, 0));
    FixtureBytes chunk_outside =
        fixture_file(1, 5, {fixture_frame({fixture_chunk(13, {})}), fixture_frame_header(16, 0)});
    // Byte 128 + 16 is the low byte of the first chunk's size, after the file header and the frame
    // header. 60 - 6 = 54 bytes past the end.
    chunk_outside[128 + 16] = 60;  // the black chunk now says 60 bytes in a 6-byte body
    FixtureBytes no_ring = fixture_file(2, 5, {fixture_frame_header(16, 0), fixture_frame_header(16, 0)});
    FixtureBytes extra = fixture_file(
        1, 5, {fixture_frame_header(16, 0), fixture_frame_header(16, 0), fixture_frame_header(16, 0)});
    FixtureBytes unknown =
        fixture_file(1, 5, {fixture_frame({fixture_chunk(7, {1, 2})}), fixture_frame_header(16, 0)});
    // The last record holds a full palette chunk of 778 bytes, so taking off 100 bytes cuts into
    // record 4 and leaves the first three whole.
    FixtureBytes cut = FixtureBytes(known.bytes.begin(), known.bytes.end() - 100);
    FixtureBytes damaged =
        fixture_file(1, 5, {fixture_frame_header(16, 0), fixture_frame_header(16, 0, 0xF100)});
    // 600 x 65 = 39,000 clock units, above 32,767, the largest signed 16-bit value.
    FixtureBytes slow = fixture_file(1, 600, {fixture_frame_header(16, 0), fixture_frame_header(16, 0)});
    FixtureBytes backwards = fixture_file(1, -3, {fixture_frame_header(16, 0), fixture_frame_header(16, 0)});
    FixtureBytes oversized = fixture_frame_header(16 + 70000, 0);
    // The body is present in full, so the file is not short. Reading stops at this record, and the
    // good one after it is not counted: 1 record for 1 frame.
    oversized.resize(16 + 70000, 0);
    FixtureBytes too_big = fixture_file(1, 5, {oversized, fixture_frame_header(16, 0)});
    // A full palette's packets, 772 bytes, in a colour chunk whose size gives it 400.
    FixtureBytes short_colors = fixture_chunk(FLI_COLOR, fixture_color_full(std::vector<uint8_t>(768, 20)));
    // The chunk size is stored low byte first: 6 + 400 = 406 is 0x196, so 0x96 and then 0x01. The
    // packets need 772 bytes, 372 more than the 400 given.
    short_colors[0] = (CHUNK_HEADER_BYTES + 400) & 0xFF;
    short_colors[1] = (CHUNK_HEADER_BYTES + 400) >> 8;
    FixtureBytes overrun = fixture_file(1, 5, {fixture_frame({short_colors}), fixture_frame_header(16, 0)});
    const WarningCase cases[] = {
        {"header size", wrong_size, "warning: header size "},
        {"colour packets past their chunk", overrun,
         "warning: record 1, chunk 1: its colour packets run 372 bytes past the end of the chunk\n"},
        {"trailing bytes", trailing, "warning: 9 trailing bytes after the last record\n"},
        {"chunk outside its frame", chunk_outside,
         "warning: record 1, chunk 1: size 60 points 54 bytes past the end of its record\n"},
        {"no ring frame", no_ring, "warning: no ring frame: 2 records for 2 frames\n"},
        {"records after the ring", extra, "warning: 1 records after the ring frame\n"},
        // Which record is the ring frame is known only at the end of the
        // file; the listing marks none when more records follow.
        {"no ring mark before more records", extra, "record 2: offset 144, size 16, chunks 0\nrecord 3:"},
        {"unknown chunk type", unknown, "warning: record 1, chunk 1: unknown type 7 is passed over\n"},
        {"record past the end", cut, "warning: record 4 at offset "},
        {"not a frame", damaged, "warning: record 2 at offset 144: magic 0xF100 is not a frame's"},
        {"speed beyond a 16-bit interval", slow,
         "play time: 1 frames x 39000 clock units = 39000 units = 8.368 s per pass\n"
         "warning: speed 600 gives 39000 clock units a frame, more than players that hold the interval in 16 "
         "bits can wait\n"},
        {"negative speed", backwards, "warning: speed -3 is negative: frames follow without waiting\n"},
        {"record beyond one block", too_big,
         "ring frame: absent (1 records for 1 frames)\n"
         "play time: 1 frames x 325 clock units = 325 units = 0.070 s per pass\n"
         "warning: record 1: 70000 bytes of chunk data are more than one block of 65,535 holds; reading "
         "stops here\n"},
    };
    // Colour chunks that hold their packets say nothing of them.
    EXPECT_EQ(flitool({"info", write("known.fli", known.bytes)}).out.find("colour packets"),
              std::string::npos);
    for (const WarningCase& c : cases) {
        ProgramRun run = flitool({"info", write("odd.fli", c.file)});
        // Odd files are reported in the listing and are no failure, so the status stays 0.
        EXPECT_EQ(run.exit_status, 0) << c.name;
        EXPECT_NE(run.out.find(c.warning), std::string::npos) << c.name << ":\n" << run.out;
    }
}

TEST_F(FlitoolTest, InfoJsonCarriesTheSameFacts) {
    if (!json_reader_present()) GTEST_SKIP() << "python3 is needed to read JSON";
    KnownFile known = known_file();
    FixtureBytes trailing = known.bytes;
    // Three extra bytes bring two warnings at once, since the header's size no longer equals the
    // file length either.
    fixture_append(trailing, FixtureBytes(3, 0));
    // A name that is not UTF-8 still gives JSON.
    ProgramRun run = flitool({"info", "--json", write("kn\xE9own.fli", trailing)});
    ASSERT_EQ(run.exit_status, 0);
    const std::string fields =
        "d['header']['frames'], d['header']['speed'], d['header']['magic'], d['record_count'],"
        " len(d['records']), d['ring_frame'], d['pass_units'], d['interval_units'], "
        "d['records'][3]['offset'],"
        " d['records'][3]['chunk_count'], [c['name'] for c in d['records'][0]['chunks']],"
        " d['records'][2]['chunks'][1]['size'], d['file_bytes'], d['warnings']";
    size_t ring_offset = 128 + known.record_sizes[0] + known.record_sizes[1] + known.record_sizes[2];
    // Values stand in the order of the fields above: 44817 is 0xAF11, 975 is 3 x 325, and 64006 is
    // the copy chunk with its header.
    std::string want = "3 5 44817 4 4 True 975 325 " + std::to_string(ring_offset) +
                       " 3 ['FLI_COLOR', 'FLI_BRUN'] 64006 " + std::to_string(trailing.size()) +
                       " ['header size " + std::to_string(known.bytes.size()) +
                       " differs from the file length " + std::to_string(trailing.size()) +
                       "', '3 trailing bytes after the last record']\n";
    EXPECT_EQ(json_query(run.out, fields, dir_), want);
}

TEST_F(FlitoolTest, InfoRefusesMissingAndForeignFiles) {
    ProgramRun missing = flitool({"info", dir_ + "/missing.fli"});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.err, "flitool info: " + dir_ + "/missing.fli: Can't find file\n");
    const std::string foreign = write("foreign.fli", fixture_file_header(1, 5, 128, 320, 200, 0xAF13));
    ProgramRun other = flitool({"info", "--json", foreign});
    EXPECT_EQ(other.exit_status, 1);
    EXPECT_EQ(other.err, "flitool info: " + foreign + ": Not correct type of file\n");
    // Even with --json a refused file must leave the output empty, so a caller never gets half a
    // JSON document.
    EXPECT_EQ(other.out, "");
}

// Files made to break readers: info and dump end with status 0 or 1, never
// by a crash or a sanitizer's report, and never hang.
TEST_F(FlitoolTest, HostileFilesGiveACleanEnd) {
    for (const auto& entry : std::filesystem::directory_iterator(TRELK_TEST_DATA "/peer-fli")) {
        std::string path = entry.path().string();
        // Other files may lie in the directory beside the samples; only the two animation
        // extensions are run.
        if (entry.path().extension() != ".fli" && entry.path().extension() != ".flc") continue;
        for (const char* command : {"info", "dump"}) {
            ProgramRun run = flitool({command, path});
            EXPECT_TRUE(run.exit_status == 0 || run.exit_status == 1)
                << command << " " << path << ": " << run.err;
            if (run.exit_status == 1) {
                EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << path << ": " << run.err;
            }
        }
    }
}

}  // namespace
