// SPDX-License-Identifier: MIT
// libtrelk's FLIC reading: frames in play order against flitool dump on the
// peer files, on FLI fixtures and on FLC, FLI and FLX files of every depth,
// and against the pictures the deep files were built from; the three ways of
// opening agreeing; seeks; the picture as RGB and RGBA; the header's facts;
// what the writer wrote read back; codes, never a crash, for hostile bytes,
// a failing reader and calls out of order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/built_programs.h"
#include "tests/deep_flc_fixture.h"
#include "tests/fli_fixture.h"
#include "tests/piece_reader.h"
#include "tests/program_run.h"
#include "trelk/trelk.h"

namespace {

namespace fs = std::filesystem;

// Drives the public FLIC reading and writing calls and compares their pictures, colour maps and
// codes with independent sources: flitool's dump, the images the fixtures were built from, and the
// data given to the writer. Steps are captured as copies, so whole passes from different handles
// can be compared with ==. The fixture class owns a temporary folder for the generated files. This
// handle closes its animation when it goes out of scope, also when an ASSERT ends a test early.
struct FlicHandle {
    trelk_flic* flic = nullptr;
    // Also runs when opening failed and flic is still null, so closing null has to be allowed.
    ~FlicHandle() { trelk_flic_close(flic); }
};

// What a step shows: its result, pixels and shown colour map.
struct Shown {
    // A frame number after a step, TRELK_OK after a seek, or a negative code. It takes part in ==,
    // so a seek needs this replaced by its frame number before it can equal a step.
    int result;
    std::string pixels;
    std::string map;
    bool operator==(const Shown&) const = default;
};

// Copies the bytes out, so a capture stays valid after the handle moves on or is closed. After a
// failure it asks for nothing more and leaves both strings empty.
Shown show(trelk_flic* flic, int result) {
    Shown shown{result, "", ""};
    if (result < 0) return shown;
    size_t bytes = 0;
    const uint8_t* pixels = trelk_flic_pixels(flic, &bytes);
    shown.pixels.assign(reinterpret_cast<const char*>(pixels), bytes);
    // 256 colours of three bytes each. This is read for deep files as well, so the map must be
    // available after every successful step.
    shown.map.assign(reinterpret_cast<const char*>(trelk_flic_color_map(flic)), 768);
    return shown;
}

// `steps` steps in play order, stopping after the first failure.
std::vector<Shown> play(trelk_flic* flic, int steps) {
    std::vector<Shown> shown;
    for (int i = 0; i < steps; ++i) {
        shown.push_back(show(flic, trelk_flic_next(flic)));
        // The failing step stays in the list as its last entry, so callers can check its code.
        if (shown.back().result < 0) break;
    }
    return shown;
}

// A 6-bit level as the display shows it, the top two bits ignored.
char widened(uint8_t level) {
    // The top two bits of the six are repeated at the bottom so that the range reaches both ends:
    // 63 becomes 252 | 3 = 255, and 32 becomes 128 | 2 = 130.
    const int v = level & 0x3F;
    return static_cast<char>(v << 2 | v >> 4);
}

// Deep-colour files of every depth and kind: a byte-run first frame, line
// deltas after it and a ring frame back to the first; and the pictures.
struct DeepFile {
    // Points into the DEEP_FORMATS table, which must outlive this struct.
    const DeepFormat* format;
    FixtureBytes file;
    std::vector<FixtureBytes> pictures;
};

// Builds one file per entry of DEEP_FORMATS from four images. The order of the records matters,
// since a delta only makes sense on top of the picture before it: image 0 whole, then 0 to 1, 1 to
// 2, 2 to 3, and last 3 back to 0.
std::vector<DeepFile> deep_files() {
    constexpr int32_t WIDTH = 37, HEIGHT = 11;
    std::vector<DeepFile> files;
    for (const DeepFormat& format : DEEP_FORMATS) {
        DeepFile made{&format, {}, {}};
        std::vector<DeepImage> images;
        for (int k = 0; k < 4; ++k)
            images.push_back(deep_test_image(WIDTH, HEIGHT, format.bytes_per_pixel, k));
        std::vector<FixtureBytes> records;
        // Wraps one chunk in a frame record. The size in the frame header covers the header itself
        // plus the chunk, so the chunk has to be built first.
        const auto record = [&](uint16_t type, const FixtureBytes& payload) {
            const FixtureBytes chunk = deep_chunk(type, payload);
            FixtureBytes out =
                fixture_frame_header(static_cast<uint32_t>(FRAME_HEADER_BYTES + chunk.size()), 1);
            fixture_append(out, chunk);
            records.push_back(out);
        };
        record(FLC_DTA_BRUN, deep_brun_payload(images[0].bytes, WIDTH, HEIGHT, format.bytes_per_pixel));
        for (int k = 1; k < 4; ++k) record(FLC_DELTA, deep_delta_payload(images[k - 1], images[k]));
        // Takes the last picture back to the first, so a second pass can go on with the delta for
        // frame 1 without decoding the whole first frame again.
        record(FLC_DELTA, deep_delta_payload(images[3], images[0]));
        made.file = deep_file(WIDTH, HEIGHT, format.depth, records, format.magic);
        made.file[6] = 4;  // four frames: the last record is the ring frame
        for (const DeepImage& image : images) made.pictures.push_back(image.bytes);
        files.push_back(made);
    }
    return files;
}

// Gives each test a fresh temporary folder, removed again with its contents afterwards. Generated
// animations go into a subfolder, apart from the folder handed to the program runs.
class FlicApi : public ::testing::Test {
protected:
    void SetUp() override {
        temp_ = fixture_temp_dir();
        dir_ = temp_ + "/files";
        fs::create_directory(dir_);
    }
    void TearDown() override { fs::remove_all(temp_); }
    // A failed write marks the test as failed but still returns the path, so the test runs on
    // until opening the file fails.
    std::string write(const std::string& name, const FixtureBytes& bytes) {
        const std::string path = dir_ + "/" + name;
        EXPECT_TRUE(fixture_write_file(path, bytes));
        return path;
    }
    ProgramRun dump(const std::string& path) {
        return run_program({flitool_program(), "dump", path}, {}, temp_, 60);
    }
    std::string temp_;
    std::string dir_;
};

// Every state flitool dump gives, in file order, against the API's steps in
// play order: they are the same records up to the ring frame.
void expect_like_dump(trelk_flic* flic, const ProgramRun& dumped, const std::string& name) {
    // Play order and file order agree for frame_count + 1 steps, the ring frame being the last of
    // them. The dump is one long string of equally sized states, so state i starts at i *
    // state_bytes.
    trelk_flic_info info{};
    ASSERT_EQ(trelk_flic_get_info(flic, &info), TRELK_OK) << name;
    // Both 16-bit formats fall into the last branch with 2 bytes per pixel.
    const int bytes_per_pixel = info.pixel_format == TRELK_PIXELS_INDEXED ? 1
                                : info.pixel_format == TRELK_PIXELS_BGR24 ? 3
                                                                          : 2;
    const size_t pixel_bytes = static_cast<size_t>(info.width) * info.height * bytes_per_pixel;
    // Only indexed states carry a colour map after the pixels: at 320 by 200 that makes 64000 +
    // 768 = 64768 bytes.
    const size_t state_bytes = pixel_bytes + (bytes_per_pixel == 1 ? 768 : 0);
    const size_t states = dumped.out.size() / state_bytes;
    ASSERT_EQ(dumped.out.size() % state_bytes, 0u) << name;
    const std::vector<Shown> shown = play(flic, info.frame_count + 1);
    // A dump that stopped early has fewer states than the steps played, and only those it has can
    // be compared.
    const size_t compared = std::min<size_t>(states, static_cast<size_t>(info.frame_count) + 1);
    ASSERT_GE(shown.size(), compared) << name;
    for (size_t i = 0; i < compared; ++i) {
        ASSERT_GE(shown[i].result, 0) << name << ": step " << i;
        // With 4 frames the steps must report 0, 1, 2, 3, 0, the ring frame counting as frame 0.
        // The max keeps a frame count of 0 from dividing by zero.
        EXPECT_EQ(shown[i].result, static_cast<int>(i % std::max(info.frame_count, 1)))
            << name << ": step " << i;
        EXPECT_TRUE(shown[i].pixels == dumped.out.substr(i * state_bytes, pixel_bytes))
            << name << ": step " << i;
        if (bytes_per_pixel != 1) continue;
        std::string map = dumped.out.substr(i * state_bytes + pixel_bytes, 768);
        // The dump gives the 6-bit levels of an FLI as stored while the API gives 8-bit ones, so
        // 63 has to become 255 first. For other indexed files the levels are compared unchanged.
        if (info.variant == TRELK_FLIC_FLI) {
            for (char& level : map) level = widened(static_cast<uint8_t>(level));
        }
        EXPECT_TRUE(shown[i].map == map) << name << ": step " << i;
    }
    // Where the dump stopped at a bad record, so does the API, with a code.
    if (dumped.exit_status != 0 && states <= static_cast<size_t>(info.frame_count)) {
        // The good states are followed by exactly one failing step: if the dump ended after 3
        // states, play() must return 4 entries. The condition on the frame count keeps the failure
        // within the steps that were played.
        ASSERT_EQ(shown.size(), states + 1) << name;
        EXPECT_LT(shown.back().result, 0) << name;
    }
}

TEST_F(FlicApi, FramesInPlayOrderAreWhatFlitoolDumpGives) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(TRELK_TEST_DATA "/peer-fli")) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".fli" || extension == ".flc") paths.push_back(entry.path().string());
    }
    std::vector<FixtureImage> images;
    for (int i = 0; i < 5; ++i) images.push_back(fixture_test_image(i));
    paths.push_back(write("lc.fli", fixture_animation(images, 5)));
    paths.push_back(write("copy.fli", fixture_animation(images, 5, FixturePixelChunk::COPY)));
    paths.push_back(write("no-ring.fli", fixture_animation(images, 5, FixturePixelChunk::BRUN, false)));
    for (const DeepFile& deep : deep_files()) {
        std::string name = deep.format->name;
        // The format names contain spaces, which are replaced before they become file names.
        std::replace(name.begin(), name.end(), ' ', '-');
        paths.push_back(write(name + ".flc", deep.file));
    }
    // A directory is listed in no particular order; sorting makes the failures of different runs
    // comparable.
    std::sort(paths.begin(), paths.end());
    int compared = 0;
    for (const std::string& path : paths) {
        const ProgramRun dumped = dump(path);
        FlicHandle handle;
        const int opened = trelk_flic_open_path(path.c_str(), &handle.flic);
        // An empty dump with an error status has two meanings. Either the API refuses the file as
        // well, or it opens it and the first step must fail, which expect_like_dump() checks with
        // zero states.
        if (dumped.out.empty() && dumped.exit_status != 0) {
            // A file the dump cannot open the API refuses as well, with a code.
            if (opened != TRELK_OK) {
                EXPECT_LT(opened, 0) << path;
                continue;
            }
        }
        ASSERT_EQ(opened, TRELK_OK) << path << ": " << dumped.err;
        expect_like_dump(handle.flic, dumped, fs::path(path).filename().string());
        ++compared;
    }
    // Keeps the test from passing on almost nothing, for instance when most files were refused on
    // both sides.
    EXPECT_GT(compared, 30);
}

TEST_F(FlicApi, DeepFilesGiveThePicturesTheyWereBuiltFromAndTheirFacts) {
    for (const DeepFile& deep : deep_files()) {
        const char* name = deep.format->name;
        FlicHandle handle;
        ASSERT_EQ(trelk_flic_open_memory(deep.file.data(), deep.file.size(), &handle.flic), TRELK_OK) << name;
        trelk_flic_info info{};
        ASSERT_EQ(trelk_flic_get_info(handle.flic, &info), TRELK_OK);
        // The magic number decides the variant, while the pixel format below follows from the
        // format table; the two are checked separately.
        const int variant = deep.format->magic == FLI_FILE_MAGIC   ? TRELK_FLIC_FLI
                            : deep.format->magic == FLX_FILE_MAGIC ? TRELK_FLIC_FLX
                                                                   : TRELK_FLIC_FLC;
        EXPECT_EQ(info.variant, variant) << name;
        EXPECT_EQ(info.depth, deep.format->depth) << name;
        EXPECT_EQ(info.width, 37) << name;
        EXPECT_EQ(info.height, 11) << name;
        EXPECT_EQ(info.frame_count, 4) << name;
        const int pixel_format = deep.format->pixels == FLIC_PIXELS_RGB555   ? TRELK_PIXELS_RGB555
                                 : deep.format->pixels == FLIC_PIXELS_RGB565 ? TRELK_PIXELS_RGB565
                                                                             : TRELK_PIXELS_BGR24;
        EXPECT_EQ(info.pixel_format, pixel_format) << name;
        // 40 ms, or 40 of the player's steps for FLI.
        EXPECT_NEAR(info.frame_ms, variant == TRELK_FLIC_FLI ? 40 * 65 * 256 / 1193.182 : 40, 0.001) << name;
        // Nine steps over four frames pass the ring frame twice, at steps 4 and 8, and step 5
        // checks that the delta for frame 1 applies on top of it.
        for (size_t step = 0; step < 9; ++step) {
            const size_t k = step % 4;
            ASSERT_EQ(trelk_flic_next(handle.flic), static_cast<int>(k)) << name;
            size_t bytes = 0;
            const uint8_t* pixels = trelk_flic_pixels(handle.flic, &bytes);
            ASSERT_EQ(bytes, deep.pictures[k].size()) << name;
            EXPECT_EQ(std::memcmp(pixels, deep.pictures[k].data(), bytes), 0) << name << ": step " << step;
        }
    }
}

TEST_F(FlicApi, PathMemoryAndReaderOpensGiveTheSamePassesAndSeeks) {
    std::vector<FixtureImage> images;
    for (int i = 0; i < 6; ++i) images.push_back(fixture_test_image(i));
    std::vector<FixtureBytes> files = {fixture_animation(images, 5)};
    for (const DeepFile& deep : deep_files()) files.push_back(deep.file);
    for (size_t f = 0; f < files.size(); ++f) {
        const FixtureBytes& file = files[f];
        const std::string path = write("file" + std::to_string(f), file);
        // Declared before the handles, so it is destroyed after them: the handle opened on this
        // reader keeps using it until it is closed.
        PieceReader reader{&file, 1000};
        FlicHandle by_path, in_memory, by_reader;
        ASSERT_EQ(trelk_flic_open_path(path.c_str(), &by_path.flic), TRELK_OK);
        ASSERT_EQ(trelk_flic_open_memory(file.data(), file.size(), &in_memory.flic), TRELK_OK);
        ASSERT_EQ(trelk_flic_open_reader(PieceReader::read, &reader, file.size(), &by_reader.flic), TRELK_OK);
        trelk_flic_info info{};
        ASSERT_EQ(trelk_flic_get_info(by_path.flic, &info), TRELK_OK);
        // Before the first step there is no current frame, shown by -1, and no picture.
        EXPECT_EQ(trelk_flic_frame(by_path.flic), -1);
        EXPECT_EQ(trelk_flic_pixels(by_path.flic, nullptr), nullptr);
        // Three passes: frame 0 again after the ring frame, then on from 1.
        const std::vector<Shown> want = play(by_path.flic, 3 * info.frame_count + 1);
        ASSERT_EQ(want.size(), 3u * info.frame_count + 1) << "file " << f;
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(want[i].result, static_cast<int>(i % info.frame_count))
                << "file " << f << " step " << i;
        EXPECT_TRUE(play(in_memory.flic, 3 * info.frame_count + 1) == want) << "file " << f;
        EXPECT_TRUE(play(by_reader.flic, 3 * info.frame_count + 1) == want) << "file " << f;
        // Seeks forward, back, to the last frame and to the first, from
        // wherever the handle stands.
        for (int32_t frame : {3, 1, info.frame_count - 1, 0, 2, 2}) {
            // The repeated 2 seeks to the frame already on show, which must leave the picture
            // unchanged. The list needs at least four frames; the files here have four or six.
            Shown seen = show(in_memory.flic, trelk_flic_seek(in_memory.flic, frame));
            ASSERT_EQ(seen.result, TRELK_OK) << "file " << f << " frame " << frame;
            // A successful seek returns TRELK_OK and not the frame, so the number is put in before
            // comparing with the recorded step.
            seen.result = frame;
            EXPECT_TRUE(seen == want[static_cast<size_t>(frame)]) << "file " << f << " frame " << frame;
            EXPECT_EQ(trelk_flic_frame(in_memory.flic), frame);
        }
        // After a seek the play order goes on from there.
        ASSERT_EQ(trelk_flic_seek(by_reader.flic, info.frame_count - 1), TRELK_OK);
        // From the last frame the next step is the ring frame, so the expected entry is the one at
        // frame_count, with result 0.
        EXPECT_TRUE(show(by_reader.flic, trelk_flic_next(by_reader.flic)) == want[info.frame_count]);
        // Valid frames run from 0 to frame_count - 1; the count itself is already out of range.
        EXPECT_EQ(trelk_flic_seek(by_path.flic, info.frame_count), TRELK_ERR_ARGUMENT);
        EXPECT_EQ(trelk_flic_seek(by_path.flic, -1), TRELK_ERR_ARGUMENT);
    }
}

TEST_F(FlicApi, RgbAndRgbaAreThePictureAsShown) {
    std::vector<FixtureImage> images = {fixture_test_image(0), fixture_test_image(1)};
    const FixtureBytes fli = fixture_animation(images, 5);
    FlicHandle handle;
    ASSERT_EQ(trelk_flic_open_memory(fli.data(), fli.size(), &handle.flic), TRELK_OK);
    std::vector<uint8_t> rgb(320 * 200 * 3), rgba(320 * 200 * 4);
    // There is no picture to convert before the first step, which is an error of state and not of
    // the arguments.
    EXPECT_EQ(trelk_flic_rgb(handle.flic, rgb.data(), rgb.size(), 3), TRELK_ERR_STATE);
    ASSERT_EQ(trelk_flic_next(handle.flic), 0);
    ASSERT_EQ(trelk_flic_next(handle.flic), 1);
    ASSERT_EQ(trelk_flic_rgb(handle.flic, rgb.data(), rgb.size(), 3), TRELK_OK);
    ASSERT_EQ(trelk_flic_rgb(handle.flic, rgba.data(), rgba.size(), 4), TRELK_OK);
    // Two steps were taken, so this also checks that the conversion uses the pixels and colours of
    // the current frame and not those of the first.
    const FixtureImage& image = images[1];
    for (size_t i = 0; i < 320 * 200; ++i) {
        const uint8_t index = image.pixels[i];
        for (size_t c = 0; c < 3; ++c) {
            // The fixture holds 6-bit levels, three to a colour, so the entry for index 5 starts
            // at 15.
            const auto want = static_cast<uint8_t>(widened(image.colors[3 * index + c]));
            ASSERT_EQ(rgb[3 * i + c], want) << "pixel " << i;
            ASSERT_EQ(rgba[4 * i + c], want) << "pixel " << i;
        }
        ASSERT_EQ(rgba[4 * i + 3], 0xFF);
    }
    // One byte less than three per pixel must be refused, as must a pixel size of 2 and a null
    // buffer.
    EXPECT_EQ(trelk_flic_rgb(handle.flic, rgb.data(), rgb.size() - 1, 3), TRELK_ERR_ARGUMENT);
    EXPECT_EQ(trelk_flic_rgb(handle.flic, rgba.data(), rgba.size(), 2), TRELK_ERR_ARGUMENT);
    EXPECT_EQ(trelk_flic_rgb(handle.flic, nullptr, rgb.size(), 3), TRELK_ERR_ARGUMENT);

    // Deep pixels: 5-bit levels widened, a 6-bit green, bytes reordered.
    for (const DeepFile& deep : deep_files()) {
        FlicHandle deep_handle;
        ASSERT_EQ(trelk_flic_open_memory(deep.file.data(), deep.file.size(), &deep_handle.flic), TRELK_OK);
        ASSERT_EQ(trelk_flic_next(deep_handle.flic), 0);
        std::vector<uint8_t> out(37 * 11 * 3);
        ASSERT_EQ(trelk_flic_rgb(deep_handle.flic, out.data(), out.size(), 3), TRELK_OK);
        const FixtureBytes& p = deep.pictures[0];
        for (size_t i = 0; i < 37 * 11; ++i) {
            uint8_t want[3];
            if (deep.format->bytes_per_pixel == 3) {
                // These pixels are stored blue first, so the bytes are taken in reverse order.
                want[0] = p[3 * i + 2], want[1] = p[3 * i + 1], want[2] = p[3 * i];
            } else {
                // The 16-bit pixels are stored low byte first.
                const unsigned word = p[2 * i] | p[2 * i + 1] << 8;
                // Repeats the top three bits at the bottom, so 31 becomes 248 | 7 = 255 and 16
                // becomes 128 | 4 = 132.
                const auto five = [](unsigned v) { return static_cast<uint8_t>(v << 3 | v >> 2); };
                const bool wide_green = deep.format->pixels == FLIC_PIXELS_RGB565;
                const unsigned green = wide_green ? (word >> 5 & 0x3F) : (word >> 5 & 0x1F);
                // Red starts at bit 11 when green has six bits and at bit 10 when it has five. In
                // the second case the mask drops the unused top bit.
                want[0] = five(wide_green ? word >> 11 : word >> 10 & 0x1F);
                // Six-bit green repeats its top two bits: 63 becomes 252 | 3 = 255.
                want[1] = wide_green ? static_cast<uint8_t>(green << 2 | green >> 4) : five(green);
                want[2] = five(word & 0x1F);
            }
            ASSERT_EQ(std::memcmp(&out[3 * i], want, 3), 0) << deep.format->name << " pixel " << i;
        }
    }
}

TEST_F(FlicApi, WhatTheWriterWritesReadsBackThroughTheApi) {
    for (const int variant : {TRELK_FLIC_FLI, TRELK_FLIC_FLC}) {
        const bool fli = variant == TRELK_FLIC_FLI;
        const int32_t width = fli ? 320 : 203, height = fli ? 200 : 61;
        const std::string path = dir_ + (fli ? "/w.fli" : "/w.flc");
        trelk_flic_writer* writer = nullptr;
        ASSERT_EQ(trelk_flic_create(path.c_str(), variant, width, height, 100, &writer), TRELK_OK);
        // The fixed seed gives the same numbers on every run, and both variants start from the
        // same sequence.
        std::mt19937 random(5);
        std::vector<std::vector<uint8_t>> pictures, maps;
        for (int k = 0; k < 5; ++k) {
            // Every seventh pixel is random and the others climb slowly and move with the frame,
            // so the writer meets both noise and long equal stretches. Pixel 1000 is 1000 / 500 +
            // k, which is 5 in frame 3.
            std::vector<uint8_t> pixels(static_cast<size_t>(width * height)), map(768);
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = i % 7 == 0 ? static_cast<uint8_t>(random()) : static_cast<uint8_t>(i / 500 + k);
            for (uint8_t& level : map) level = static_cast<uint8_t>(random());
            ASSERT_EQ(trelk_flic_add_frame(writer, pixels.data(), static_cast<size_t>(width), map.data()),
                      TRELK_OK);
            pictures.push_back(pixels);
            maps.push_back(map);
        }
        // The file is complete only after this call, so it has to come before the file is opened
        // for reading.
        ASSERT_EQ(trelk_flic_finish(writer), TRELK_OK);
        FlicHandle handle;
        ASSERT_EQ(trelk_flic_open_path(path.c_str(), &handle.flic), TRELK_OK);
        trelk_flic_info info{};
        ASSERT_EQ(trelk_flic_get_info(handle.flic, &info), TRELK_OK);
        EXPECT_EQ(info.variant, variant);
        EXPECT_EQ(info.frame_count, 5);
        // FLI time goes in steps of about 13.95 ms, so 100 ms becomes 7 steps or 97.6 ms. The
        // tolerance of 7 is about half a step.
        EXPECT_NEAR(info.frame_ms, 100, fli ? 7 : 0.5);
        // Eleven steps cover two full passes and the start of a third, so the ring frame the
        // writer added is checked twice.
        for (size_t step = 0; step < 11; ++step) {
            const size_t k = step % 5;
            const Shown shown = show(handle.flic, trelk_flic_next(handle.flic));
            ASSERT_EQ(shown.result, static_cast<int>(k));
            ASSERT_EQ(shown.pixels.size(), pictures[k].size());
            EXPECT_EQ(std::memcmp(shown.pixels.data(), pictures[k].data(), pictures[k].size()), 0)
                << (fli ? "FLI" : "FLC") << " step " << step << ": " << shown.pixels.size() << " bytes";
            std::string map(maps[k].begin(), maps[k].end());
            // FLI keeps the top 6 bits of each level.
            if (fli) {
                // A level of 0x83 loses its low two bits and becomes 0x20, which is shown as 130;
                // the exact level cannot come back from an FLI.
                for (char& level : map)
                    level = widened(static_cast<uint8_t>(static_cast<uint8_t>(level) >> 2));
            }
            EXPECT_TRUE(shown.map == map) << (fli ? "FLI" : "FLC") << " step " << step;
        }
    }
}

TEST_F(FlicApi, HostileBytesAndAFailingReaderGiveCodesNeverACrash) {
    std::vector<FixtureImage> images;
    for (int i = 0; i < 3; ++i) images.push_back(fixture_test_image(i));
    std::vector<FixtureBytes> goods = {fixture_animation(images, 5)};
    for (const DeepFile& deep : deep_files()) goods.push_back(deep.file);
    // The fixed seed makes the damage repeatable, so the counts checked after the loop are the
    // same on every run.
    std::mt19937 random(21);
    int opened = 0, failed_steps = 0;
    for (int i = 0; i < 400; ++i) {
        FixtureBytes bad = goods[static_cast<size_t>(i) % goods.size()];
        if (i % 4 == 0) {
            // The remainder is smaller than the size, so the file always loses at least one byte
            // and may end up empty.
            bad.resize(random() % bad.size());
        } else {
            for (int flips = 0; flips < 6; ++flips)
                bad[random() % bad.size()] = static_cast<uint8_t>(random());
        }
        FlicHandle handle;
        const int result = trelk_flic_open_memory(bad.data(), bad.size(), &handle.flic);
        if (result != TRELK_OK) {
            // Damage found while opening may give one of these four codes; a fault inside a frame
            // record shows up later, at a step.
            EXPECT_TRUE(result == TRELK_ERR_NOT_FLIC || result == TRELK_ERR_TOO_LARGE ||
                        result == TRELK_ERR_DEPTH || result == TRELK_ERR_SHORT_FILE)
                << result;
            EXPECT_EQ(handle.flic, nullptr);
            continue;
        }
        ++opened;
        trelk_flic_info info{};
        ASSERT_EQ(trelk_flic_get_info(handle.flic, &info), TRELK_OK);
        // Sized from what the header claims, damaged or not, so the conversion below must fit into
        // exactly this much.
        std::vector<uint8_t> rgba(static_cast<size_t>(info.width) * info.height * 4);
        for (int step = 0; step < 12; ++step) {
            const int got = trelk_flic_next(handle.flic);
            if (got < 0) {
                EXPECT_TRUE(got == TRELK_ERR_SHORT_FILE || got == TRELK_ERR_DAMAGED ||
                            got == TRELK_ERR_NO_MEMORY)
                    << got;
                // A failed step leaves the handle unable to go on, and further steps report the
                // state and not the first fault again.
                EXPECT_EQ(trelk_flic_next(handle.flic), TRELK_ERR_STATE);
                ++failed_steps;
                break;
            }
            ASSERT_LT(got, std::max(info.frame_count, 1));
            ASSERT_EQ(trelk_flic_rgb(handle.flic, rgba.data(), rgba.size(), 4), TRELK_OK);
        }
        if (info.frame_count > 0) {
            // Tried even after a failed step. The seek may work or give a code, but it must not
            // return a positive number.
            const int sought = trelk_flic_seek(handle.flic, info.frame_count - 1);
            EXPECT_LE(sought, TRELK_OK);
        }
    }
    // These two lower limits make sure that enough damaged files get past opening and that enough
    // of them fail in a frame.
    EXPECT_GT(opened, 100);
    EXPECT_GT(failed_steps, 50);

    // A reader that fails: at once, or from the third record on.
    const FixtureBytes& good = goods[0];
    FlicHandle kept;
    ASSERT_EQ(trelk_flic_open_memory(good.data(), good.size(), &kept.flic), TRELK_OK);
    // The out pointer starts with a live address, so the null check below proves that a failed
    // open clears it. The animation itself still belongs to the kept handle, which closes it.
    trelk_flic* flic = kept.flic;
    PieceReader at_once{&good, 4096, 0};
    EXPECT_EQ(trelk_flic_open_reader(PieceReader::read, &at_once, good.size(), &flic), TRELK_ERR_READ);
    EXPECT_EQ(flic, nullptr);
    // The limit is the end of the second record, so frames 0 and 1 can be read and the third step
    // is the first to fail.
    PieceReader later{&good, 4096, fixture_record_ends(good)[1]};
    FlicHandle handle;
    ASSERT_EQ(trelk_flic_open_reader(PieceReader::read, &later, good.size(), &handle.flic), TRELK_OK);
    EXPECT_EQ(trelk_flic_next(handle.flic), 0);
    EXPECT_EQ(trelk_flic_next(handle.flic), 1);
    EXPECT_EQ(trelk_flic_next(handle.flic), TRELK_ERR_READ);
    EXPECT_EQ(trelk_flic_next(handle.flic), TRELK_ERR_STATE);
    // A seek starts again from the first frame, which the reader still gives.
    EXPECT_EQ(trelk_flic_seek(handle.flic, 0), TRELK_OK);
    EXPECT_EQ(trelk_flic_frame(handle.flic), 0);
    EXPECT_EQ(trelk_flic_next(handle.flic), 1);

    const std::string text = write("text.flc", FixtureBytes(300, 'x'));
    EXPECT_EQ(trelk_flic_open_path(text.c_str(), &flic), TRELK_ERR_NOT_FLIC);
    EXPECT_EQ(trelk_flic_open_path((dir_ + "/missing.flc").c_str(), &flic), TRELK_ERR_NO_FILE);
    EXPECT_EQ(trelk_flic_open_path(nullptr, &flic), TRELK_ERR_ARGUMENT);
    EXPECT_EQ(trelk_flic_open_memory(good.data(), good.size(), nullptr), TRELK_ERR_ARGUMENT);
    // A missing callback is an error in the arguments, reported before there is anything to read.
    EXPECT_EQ(trelk_flic_open_reader(nullptr, nullptr, 100, &flic), TRELK_ERR_ARGUMENT);
    EXPECT_EQ(trelk_flic_next(nullptr), TRELK_ERR_ARGUMENT);
    EXPECT_EQ(trelk_flic_frame(nullptr), -1);
    EXPECT_EQ(trelk_flic_color_map(nullptr), nullptr);
    trelk_flic_close(nullptr);
}

TEST(ApiStatus, EveryCodeHasATextOfItsOwnAndTheReadersTextsAreFlitools) {
    std::vector<std::string> texts;
    // Walks the codes upwards from TRELK_ERR_STATE, which must stay the lowest: the check after
    // the loop expects the number below it to be unknown. A new code below it would have to become
    // the start of this loop.
    for (int code = TRELK_ERR_STATE; code < TRELK_OK; ++code) {
        const char* text = trelk_status_text(code);
        ASSERT_NE(text, nullptr) << code;
        EXPECT_STRNE(text, "Unknown error") << code;
        EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 0) << code << ": " << text;
        texts.push_back(text);
    }
    EXPECT_STREQ(trelk_status_text(TRELK_ERR_STATE - 1), "Unknown error");
    EXPECT_STREQ(trelk_status_text(TRELK_OK), "Everything seems ok");
    // Steps return frame numbers, so a result above zero has to read as success too.
    EXPECT_STREQ(trelk_status_text(7), "Everything seems ok");
    // What flitool dump prints for the same faults.
    EXPECT_STREQ(trelk_status_text(TRELK_ERR_NO_FILE), "Can't find file");
    EXPECT_STREQ(trelk_status_text(TRELK_ERR_SHORT_FILE), "File too short");
    EXPECT_STREQ(trelk_status_text(TRELK_ERR_NOT_FLIC), "Not correct type of file");
    EXPECT_STREQ(trelk_status_text(TRELK_ERR_DAMAGED), "File internally damaged");
    EXPECT_STREQ(trelk_status_text(TRELK_ERR_NO_MEMORY), "Out of memory");
}

}  // namespace
