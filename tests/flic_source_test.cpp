// SPDX-License-Identifier: MIT
// The general reader over its sources: a file and bytes in memory read
// alike, a source that fails part way is a short file, and readers on
// sources of their own run side by side.
#include "anim/flic_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "anim/flic_reader.h"
#include "tests/fli_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string PEER_DIR = std::string(TRELK_TEST_DATA) + "/peer-fli";

// What a reader gives, record after record: each result and the picture
// and colour map after it, up to the first failure (or `records_max`).
struct Reading {
    ErrCode opened = ERR_OK;
    std::vector<ErrCode> results;
    std::vector<FixtureBytes> pictures;
};

Reading read_records(FlicReader* reader, ErrCode opened, int records_max = 64) {
    Reading out;
    out.opened = opened;
    if (opened != ERR_OK) return out;
    FlicPicture* picture = nullptr;
    if (flic_picture_alloc(&reader->info, &picture) != ERR_OK) {
        flic_close(reader);
        return out;
    }
    const size_t pixel_bytes = static_cast<size_t>(reader->info.width) * reader->info.height *
                               flic_bytes_per_pixel(reader->info.pixel_format);
    for (int k = 0; k < records_max; ++k) {
        const ErrCode result = flic_read_frame(reader, picture);
        out.results.push_back(result);
        FixtureBytes state(picture->canvas.pixels, picture->canvas.pixels + pixel_bytes);
        state.insert(state.end(), picture->color_map, picture->color_map + FLI_COLOR_MAP_BYTES);
        out.pictures.push_back(std::move(state));
        if (result != ERR_OK) break;
    }
    flic_picture_free(picture);
    flic_close(reader);
    return out;
}

Reading read_path(const std::string& path) {
    FlicReader reader;
    const ErrCode opened = flic_open(path.c_str(), &reader);
    return read_records(&reader, opened);
}

Reading read_source(const FlicSource& source) {
    FlicReader reader;
    const ErrCode opened = flic_open_source(&source, &reader);
    return read_records(&reader, opened);
}

void expect_same(const Reading& got, const Reading& want, const std::string& name) {
    EXPECT_EQ(got.opened, want.opened) << name;
    EXPECT_EQ(got.results, want.results) << name;
    ASSERT_EQ(got.pictures.size(), want.pictures.size()) << name;
    for (size_t k = 0; k < got.pictures.size(); ++k)
        EXPECT_TRUE(got.pictures[k] == want.pictures[k]) << name << ", record " << k + 1;
}

// A memory source that copies nothing past `readable` bytes, as a disk
// that fails part way through the file would.
struct FailingBytes {
    const FixtureBytes* bytes;
    int32_t readable;
};

int32_t read_failing(const FlicSource* source, int32_t offset, uint8_t* buffer, int32_t count) {
    const auto* failing = static_cast<const FailingBytes*>(source->user);
    const FlicSource whole = flic_memory_source(failing->bytes->data(), failing->readable);
    return flic_source_read(&whole, offset, buffer, count);
}

class FlicSourceFiles : public ::testing::Test {
protected:
    void SetUp() override { dir_ = fixture_temp_dir(); }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const FixtureBytes& bytes) {
        const std::string path = dir_ + "/" + name;
        EXPECT_TRUE(fixture_write_file(path, bytes));
        return path;
    }
    std::string dir_;
};

// Whole files, damaged ones and files cut short: the same results and the
// same pictures, record for record, from memory as from the file.
TEST_F(FlicSourceFiles, MemoryReadsAsTheFileDoes) {
    std::vector<std::string> paths;
    for (const std::string& name : fixture_flic_names(PEER_DIR)) paths.push_back(PEER_DIR + "/" + name);
    ASSERT_GT(paths.size(), 3u);
    const FixtureBytes made = fixture_animation({fixture_test_image(0), fixture_test_image(1)}, 5);
    paths.push_back(write("made.fli", made));
    for (const size_t cut : {size_t{1}, size_t{300}, made.size() / 2})
        paths.push_back(write("cut" + std::to_string(cut) + ".fli",
                              FixtureBytes(made.begin(), made.end() - static_cast<std::ptrdiff_t>(cut))));
    for (const std::string& path : paths) {
        FixtureBytes bytes;
        ASSERT_TRUE(fixture_read_file(path, &bytes)) << path;
        const Reading from_file = read_path(path);
        expect_same(read_source(flic_memory_source(bytes.data(), static_cast<int32_t>(bytes.size()))),
                    from_file, path);
    }
}

// A source that stops giving bytes: within the header the file is not
// FLIC; within a record that record is a short file and leaves the picture
// as the record before left it.
TEST(FlicSource, ASourceThatFailsIsAShortFile) {
    const FixtureBytes made = fixture_animation({fixture_test_image(0), fixture_test_image(1)}, 5);
    const std::vector<size_t> ends = fixture_record_ends(made);
    ASSERT_GE(ends.size(), 3u);
    const Reading whole = read_source(flic_memory_source(made.data(), static_cast<int32_t>(made.size())));
    struct Case {
        const char* name;
        int32_t readable;
        ErrCode opened;
        size_t records_read;  // records that read before the failure
    };
    const auto at = [&](size_t k) { return static_cast<int32_t>(ends[k]); };
    const Case cases[] = {
        {"nothing", 0, ERR_NOT_FLI, 0},
        {"half the header", FLI_HEADER_BYTES / 2, ERR_NOT_FLI, 0},
        {"the header alone", FLI_HEADER_BYTES, ERR_OK, 0},
        {"inside frame 1's record header", FLI_HEADER_BYTES + 7, ERR_OK, 0},
        {"inside frame 1's data", at(0) - 10, ERR_OK, 0},
        {"frame 1 whole", at(0), ERR_OK, 1},
        {"inside frame 2's data", at(1) - 3, ERR_OK, 1},
    };
    for (const Case& c : cases) {
        FailingBytes failing{&made, c.readable};
        const Reading got = read_source(
            FlicSource{read_failing, static_cast<int32_t>(made.size()), static_cast<void*>(&failing)});
        EXPECT_EQ(got.opened, c.opened) << c.name;
        if (c.opened != ERR_OK) continue;
        ASSERT_EQ(got.results.size(), c.records_read + 1) << c.name;
        EXPECT_EQ(got.results.back(), ERR_SHORT_FILE) << c.name;
        for (size_t k = 0; k < c.records_read; ++k)
            EXPECT_TRUE(got.pictures[k] == whole.pictures[k]) << c.name << ", record " << k + 1;
        if (c.records_read > 0) {
            EXPECT_TRUE(got.pictures.back() == whole.pictures[c.records_read - 1]) << c.name;
        }
    }
}

// Readers of their own, on files and in memory, read at the same time give
// what one reader alone gives.
TEST_F(FlicSourceFiles, ReadersRunSideBySide) {
    const FixtureBytes made = fixture_animation(
        {fixture_test_image(0), fixture_test_image(1), fixture_test_image(2), fixture_test_image(3)}, 5);
    const std::string path = write("side.fli", made);
    const Reading alone = read_path(path);
    ASSERT_EQ(alone.results.size(), 6u) << "four frames, the ring frame and the end";
    constexpr int READERS = 6;
    std::vector<Reading> got(READERS);
    std::vector<std::thread> threads;
    for (int k = 0; k < READERS; ++k) {
        threads.emplace_back([&, k] {
            got[k] = k % 2 == 0
                         ? read_path(path)
                         : read_source(flic_memory_source(made.data(), static_cast<int32_t>(made.size())));
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int k = 0; k < READERS; ++k) expect_same(got[k], alone, "reader " + std::to_string(k));
}

}  // namespace
