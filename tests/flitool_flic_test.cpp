// SPDX-License-Identifier: MIT
// flitool dump, info and export on every FLIC file the general reader
// takes: FLC files of any size and FLI files of other sizes than 320 x 200.
// The pictures are checked against ffmpeg's decoder (and Pillow's where
// ffmpeg gives nothing), on independent test files and on FLC files written
// here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "animwrite/flc_create.h"
#include "pcsvc/byte_order.h"
#include "tests/deep_flc_fixture.h"
#include "tests/fli_fixture.h"
#include "tests/json_query.h"
#include "tests/media_fixture.h"
#include "tools/media/contact_sheet.h"
#include "tools/media/png_io.h"

namespace {

// 256 entries of three levels: red, green, blue.
constexpr size_t MAP_BYTES = 768;
// ffmpeg's pal8 frames end with 256 palette entries of 4 bytes: B, G, R, A.
constexpr size_t FFMPEG_PALETTE_BYTES = 1024;
// TRELK_TEST_DATA has to be defined as a string literal, since it is joined to the folder name by
// literal concatenation.
const std::string PEER_DIR = TRELK_TEST_DATA "/peer-fli";

// One decoded picture: entry numbers and 768 colour bytes in 8-bit levels.
struct Decoded {
    // For frames from an FLI file, by dump_states or small_fli, the levels stay at 6 bits; they
    // have to be widened before they are compared with another decoder's.
    Bytes pixels, colors;
};

// Makes a path one word for the shell. A single quote inside the text is not escaped, so paths
// must not contain one.
std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// Everything a shell command writes to standard output.
Bytes command_output(const std::string& command) {
    Bytes out;
    // A command that can't be started gives an empty result, and its exit status is dropped below,
    // so callers judge by the bytes they receive.
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    uint8_t block[65536];
    // Appends whatever each read returns, which may be less than a block, until fread gives 0 at
    // the end or on an error. The bytes are binary, so nothing stops at a zero or a newline.
    for (size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;)
        out.insert(out.end(), block, block + got);
    pclose(pipe);
    return out;
}

// ffmpeg's frames of the file, one per decoded frame; none when it
// refuses the file.
std::vector<Decoded> ffmpeg_frames(const std::string& path, int* width, int* height) {
    // The size is asked for first, because the raw stream below carries no sizes and can't be cut
    // into frames without it. Width and height reach the caller even when no frame decodes, which
    // lets the peer test hand the file to Pillow.
    const Bytes probe = command_output(
        "ffprobe -v error -select_streams v -show_entries stream=width,height -of "
        "csv=p=0 " +
        quoted(path) + " 2>/dev/null");
    std::vector<Decoded> frames;
    // When ffprobe prints no size, the caller's variables may keep their old values, so callers
    // set them to 0 beforehand.
    if (std::sscanf(std::string(probe.begin(), probe.end()).c_str(), "%d,%d", width, height) != 2)
        return frames;
    // pal8 keeps the entry numbers, which an RGB format would lose, and passthrough gives each
    // decoded frame once instead of repeating or dropping frames to fit a rate.
    const Bytes raw = command_output("ffmpeg -v quiet -i " + quoted(path) +
                                     " -fps_mode passthrough -f rawvideo -pix_fmt pal8 - 2>/dev/null");
    // For a picture of 64 x 41 that is 2624 pixels and 1024 palette bytes, 3648 bytes a frame.
    const size_t pixels = static_cast<size_t>(*width) * *height, frame_bytes = pixels + FFMPEG_PALETTE_BYTES;
    // An incomplete frame at the end of the stream is left out.
    for (size_t at = 0; at + frame_bytes <= raw.size(); at += frame_bytes) {
        Decoded frame{Bytes(raw.begin() + at, raw.begin() + at + pixels), Bytes(MAP_BYTES)};
        for (size_t entry = 0; entry < 256; ++entry) {
            // Turns B, G, R, A into R, G, B: for c = 0 the byte at offset 2 is read, for c = 2 the
            // one at offset 0. The fourth byte is not used.
            for (size_t c = 0; c < 3; ++c) frame.colors[3 * entry + c] = raw[at + pixels + 4 * entry + 2 - c];
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Pillow's frames of the file; none when it cannot read it.
std::vector<Decoded> pillow_frames(const std::string& path, int width, int height) {
    // Writes each frame as its pixels and then 768 palette bytes, the layout of flitool dump. A
    // missing palette counts as empty and a short one is filled up with zeros, so that the frames
    // keep one size and can be cut apart below.
    const std::string script =
        "import sys\n"
        "from PIL import Image, ImageSequence\n"
        "for frame in ImageSequence.Iterator(Image.open(sys.argv[1])):\n"
        "    palette = (frame.getpalette() or []) + [0] * 768\n"
        "    sys.stdout.buffer.write(frame.convert('P').tobytes() + bytes(palette[:768]))\n";
    // Static, so that one folder is made at the first call and shared by the later ones.
    static const std::string capture_dir = fixture_temp_dir();
    const ProgramRun run = run_program({"/usr/bin/python3", "-c", script, path}, {}, capture_dir);
    // If Python or Pillow fails, the output is empty or short and fewer frames come back; the exit
    // status is not looked at.
    const std::string& raw = run.out;
    const size_t pixels = static_cast<size_t>(width) * height;
    std::vector<Decoded> frames;
    for (size_t at = 0; at + pixels + MAP_BYTES <= raw.size(); at += pixels + MAP_BYTES) {
        frames.push_back({Bytes(raw.begin() + at, raw.begin() + at + pixels),
                          Bytes(raw.begin() + at + pixels, raw.begin() + at + pixels + MAP_BYTES)});
    }
    return frames;
}

// The states flitool dump wrote, each width x height pixels then 768 colour bytes.
std::vector<Decoded> dump_states(const std::string& out, int width, int height) {
    const size_t pixels = static_cast<size_t>(width) * height;
    std::vector<Decoded> states;
    // Bytes after the last whole state are dropped silently. Tests that must rule out extra output
    // compare the size of the dump themselves.
    for (size_t at = 0; at + pixels + MAP_BYTES <= out.size(); at += pixels + MAP_BYTES) {
        states.push_back({Bytes(out.begin() + at, out.begin() + at + pixels),
                          Bytes(out.begin() + at + pixels, out.begin() + at + pixels + MAP_BYTES)});
    }
    return states;
}

// ffmpeg shows a 6-bit FLI level v as v << 2 | v >> 4, in 8 bits.
Bytes widened_as_ffmpeg(const Bytes& levels_6bit) {
    // Levels must be below 64. For example 33 becomes 132 | 2 = 134, and 63 becomes 255.
    Bytes out(levels_6bit.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(levels_6bit[i] << 2 | levels_6bit[i] >> 4);
    return out;
}

bool is_flc(const std::string& path) {
    const Bytes bytes = file_bytes(path);
    // The magic is the 16-bit number at offset 4, so a file of fewer than 6 bytes is answered
    // without reading it. A file with the FLX magic gives false here.
    return bytes.size() >= 6 && fixture_u16_at(bytes, 4) == FLC_FILE_MAGIC;
}

// The dump's states against another decoder's frames, as far as those go.
void expect_same_pictures(const std::vector<Decoded>& ours, const std::vector<Decoded>& theirs, bool flc,
                          const std::string& what) {
    // A fatal assertion leaves this function but not the test that called it. It also keeps the
    // loop from reading past the shorter list.
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    for (size_t f = 0; f < ours.size(); ++f) {
        EXPECT_TRUE(ours[f].pixels == theirs[f].pixels) << what << ": pixels of record " << f + 1;
        // The other decoders give 8-bit levels. Ours are 8-bit for an FLC but stay at 6 bits for
        // an FLI, so just those are widened.
        const Bytes colors = flc ? ours[f].colors : widened_as_ffmpeg(ours[f].colors);
        EXPECT_TRUE(colors == theirs[f].colors) << what << ": colours of record " << f + 1;
    }
}

// Each peer file that ffmpeg decodes dumps to its pictures; where ffmpeg
// gives nothing, Pillow is asked; a file neither reads ends with one line
// and status 1.
TEST(FlitoolFlic, PeerFilesDumpToThePicturesFfmpegOrPillowDecodes) {
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null"), 0) << "python3-pil is needed";
    // The three counts are checked at the end, so that a decoder that stopped working or a data
    // folder with files missing can't let the loop pass with little or nothing compared.
    int ffmpeg_decoded = 0, pillow_decoded = 0, refused = 0;
    for (const std::string& name : fixture_flic_names(PEER_DIR)) {
        const std::string path = PEER_DIR + "/" + name;
        const ProgramRun run = run_flitool({"dump", path});
        int width = 0, height = 0;
        std::vector<Decoded> theirs = ffmpeg_frames(path, &width, &height);
        const bool by_ffmpeg = !theirs.empty();
        // Pillow's output has to be cut by the size that ffprobe reported. Without a size Pillow
        // is not asked, and the file counts as one that neither reads.
        if (!by_ffmpeg && width > 0) theirs = pillow_frames(path, width, height);
        if (theirs.empty()) {
            ++refused;
            EXPECT_EQ(run.exit_status, 1) << name;
            // The first newline must be the last character, which means one line; the check below
            // ties that line to the command and the file.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << name << ": " << run.err;
            EXPECT_EQ(run.err.rfind("flitool dump: " + path + ": ", 0), 0u) << run.err;
            continue;
        }
        ++(by_ffmpeg ? ffmpeg_decoded : pillow_decoded);
        const std::vector<Decoded> ours = dump_states(run.out, width, height);
        // A file ffmpeg stops reading quietly may end in damage that we report.
        EXPECT_TRUE(run.exit_status == 0 || run.exit_status == 1) << name << ": " << run.err;
        expect_same_pictures(ours, theirs, is_flc(path), name + (by_ffmpeg ? " (ffmpeg)" : " (Pillow)"));
        if (name == "2422.flc") {
            // The ring frame is the extra record after the last frame that brings the picture back
            // to the first frame for the next pass.
            EXPECT_EQ(ours.size(), 28u) << "27 frames and the ring frame";
        }
    }
    // 2422.flc and fli_overflow.fli by ffmpeg, the two hopper files by Pillow.
    EXPECT_GE(ffmpeg_decoded, 2);
    EXPECT_GE(pillow_decoded, 2);
    EXPECT_GT(refused, 30);
}

// A picture for frame `index`: noise over the top half (literal runs), flat
// bands below (long runs), a square that moves, and a map that changes.
Decoded flc_test_frame(int width, int height, int index) {
    Decoded frame{Bytes(static_cast<size_t>(width) * height), Bytes(MAP_BYTES)};
    // Each index starts the noise at another value but gives the same picture on each call, so a
    // frame can be made again for a comparison.
    uint32_t noise = 12345u + static_cast<uint32_t>(index) * 977u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A linear congruential step that relies on unsigned wrap-around. The pixel takes the
            // top byte, as the low bits of such a sequence repeat after short periods.
            noise = noise * 1103515245u + 12345u;
            uint8_t value = y < height / 2 ? static_cast<uint8_t>(noise >> 24) : static_cast<uint8_t>(y / 7);
            // The square spans 17 pixels each way around (5 x index, 3 x index). In frame 0 its
            // centre is the top left corner, so 9 x 9 pixels of it show. It is drawn last, over
            // noise and bands.
            if (std::abs(x - index * 5) < 9 && std::abs(y - index * 3) < 9) value = 255;
            frame.pixels[static_cast<size_t>(y) * width + x] = value;
        }
    }
    // Adds the index to the red levels alone, so maps of consecutive frames differ in 256 of the
    // 768 bytes. Levels use all 8 bits and wrap; small_fli cuts them down for its files.
    for (size_t i = 0; i < MAP_BYTES; ++i)
        frame.colors[i] = static_cast<uint8_t>(i * 7 + index * (i % 3 == 0));
    return frame;
}

bool write_flc(const std::string& path, int width, int height, uint32_t speed_ms,
               const std::vector<Decoded>& frames) {
    FlcWriter writer;
    // `ok` carries the first failure along: the && stops later writes and the finish from running
    // once a step has failed.
    bool ok = flc_create(path.c_str(), width, height, speed_ms, &writer) == ERR_OK;
    for (const Decoded& frame : frames)
        ok = ok && flc_write_next(&writer, frame.pixels.data(), frame.colors.data()) == ERR_OK;
    ok = ok && flc_finish(&writer) == ERR_OK;
    // Runs whether or not the steps before it succeeded, so a writer that failed halfway is
    // released too.
    flc_release(&writer);
    return ok;
}

struct FlcCase {
    const char* name;
    int width, height, frames;
};

// FLC files of our own writer: the dump gives back every frame written and
// the ring frame, and ffmpeg decodes the same pictures; the same bytes under
// the FLX magic too.
TEST(FlitoolFlic, DumpOfWrittenFlcFilesGivesTheirFramesAsFfmpegDecodesThem) {
    const std::string dir = fixture_temp_dir();
    // The sizes cover rows of odd length, records whose size does not fit 16 bits, and rows of a
    // single pixel.
    const FlcCase cases[] = {
        {"odd width", 333, 211, 4},
        {"640 x 480, records beyond 64 KB", 640, 480, 3},
        {"one pixel wide", 1, 37, 3},
    };
    for (const FlcCase& c : cases) {
        std::vector<Decoded> frames;
        for (int f = 0; f < c.frames; ++f) frames.push_back(flc_test_frame(c.width, c.height, f));
        const std::string path = dir + "/case.flc";
        ASSERT_TRUE(write_flc(path, c.width, c.height, 50, frames)) << c.name;
        Bytes flx = file_bytes(path);
        // The copy differs from the FLC file in its two magic bytes alone, so any other result for
        // it comes from how the magic is treated.
        le_store_u16(&flx[offsetof(FlcHeader, magic)], FLX_FILE_MAGIC);
        ASSERT_TRUE(fixture_write_file(dir + "/case.flx", flx));
        for (const std::string& file : {path, dir + "/case.flx"}) {
            const std::string what = std::string(c.name) + ", " + file;
            const ProgramRun run = run_flitool({"dump", file});
            ASSERT_EQ(run.exit_status, 0) << what << ": " << run.err;
            const std::vector<Decoded> ours = dump_states(run.out, c.width, c.height);
            // The exact size shows that nothing follows the last state, which dump_states would
            // drop. For 333 x 211 and 4 frames it is (70263 + 768) x 5 = 355155 bytes, the fifth
            // state being the ring frame.
            ASSERT_EQ(run.out.size(), (static_cast<size_t>(c.width) * c.height + MAP_BYTES) * (c.frames + 1))
                << what;
            for (size_t f = 0; f < ours.size(); ++f) {
                // The remainder pairs the ring frame with the first picture: with 4 frames, state
                // 4 (from 0) is compared with frame 0.
                const Decoded& written = frames[f % frames.size()];
                EXPECT_TRUE(ours[f].pixels == written.pixels) << what << ": record " << f + 1;
                EXPECT_TRUE(ours[f].colors == written.colors) << what << ": record " << f + 1;
            }
            int width = 0, height = 0;
            const std::vector<Decoded> theirs = ffmpeg_frames(file, &width, &height);
            // Checks that ffprobe read the size, since without it there are no frames to compare.
            ASSERT_EQ(width, c.width) << what;
            expect_same_pictures(ours, theirs, true, what);
        }
    }
}

// An FLI file of another size than 320 x 200: its own size, 6-bit levels.
FixtureBytes small_fli(int width, int height, int frames, std::vector<Decoded>* written) {
    std::vector<FixtureBytes> records;
    for (int f = 0; f < frames; ++f) {
        Decoded frame = flc_test_frame(width, height, f);
        // An FLI map holds levels of 0 to 63. The mask comes before the record is built and the
        // frame stored, so file and expectation agree.
        for (uint8_t& level : frame.colors) level &= 0x3F;
        records.push_back(fixture_frame({fixture_chunk(FLI_COLOR, fixture_color_full(frame.colors)),
                                         fixture_chunk(FLI_COPY, frame.pixels, true)}));
        // Moved after the record has been built from it; the caller's list thus gets the masked
        // frame, one for each frame but none for the ring.
        written->push_back(std::move(frame));
    }
    // The ring frame repeats the first record, which works because that record holds a full map
    // and a full picture and needs nothing from the state before it. At least one frame is
    // required.
    records.push_back(records.front());
    // The header comes first in the file but stores the size of the whole, so the record sizes are
    // added up before it is built. Its frame count leaves out the ring.
    size_t size = FLI_HEADER_BYTES;
    for (const FixtureBytes& record : records) size += record.size();
    FixtureBytes file = fixture_file_header(static_cast<uint16_t>(frames), 3, static_cast<uint32_t>(size),
                                            static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    for (const FixtureBytes& record : records) fixture_append(file, record);
    return file;
}

TEST(FlitoolFlic, DumpOfAnFliOfAnotherSizeKeepsItsSizeAndSixBitLevels) {
    const std::string dir = fixture_temp_dir();
    std::vector<Decoded> written;
    const std::string path = dir + "/small.fli";
    ASSERT_TRUE(fixture_write_file(path, small_fli(64, 41, 3, &written)));
    const ProgramRun run = run_flitool({"dump", path});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::vector<Decoded> ours = dump_states(run.out, 64, 41);
    // Three frames and the ring frame at (2624 + 768) bytes each, 13568 in all, with nothing after
    // them.
    ASSERT_EQ(run.out.size(), (64u * 41u + MAP_BYTES) * 4u);
    for (size_t f = 0; f < ours.size(); ++f) {
        // The fourth state is the ring frame, which the remainder compares with the first frame.
        EXPECT_TRUE(ours[f].pixels == written[f % 3].pixels) << "record " << f + 1;
        EXPECT_TRUE(ours[f].colors == written[f % 3].colors) << "record " << f + 1;
    }
    int width = 0, height = 0;
    // Passing false makes expect_same_pictures widen our 6-bit levels before it compares them with
    // ffmpeg's.
    expect_same_pictures(ours, ffmpeg_frames(path, &width, &height), false, "64 x 41 FLI");
}

// Lines of flitool info's text, for lookups by their start.
std::string line_starting(const std::string& text, const std::string& start) {
    // The newline in front ties the match to the start of a line, so the very first line of the
    // text can't be found. A missing line gives an empty string, which then fails the caller's
    // comparison.
    const size_t at = text.find("\n" + start);
    if (at == std::string::npos) return "";
    // The result leaves out both newlines. If the text ends without one, the length is far too
    // large and substr stops at the end of the text.
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

TEST(FlitoolFlic, InfoListsFlcHeaderFieldsPrefixRecordsChunkNamesAndPlayTime) {
    // 2422.flc: a prefix record before frame 1, a thumbnail in frame 1, line deltas after.
    const std::string peer = PEER_DIR + "/2422.flc";
    const Bytes bytes = file_bytes(peer);
    // The expected numbers are read from the file's own header: offsets 80 and 84 hold where
    // frames 1 and 2 start, 16 the speed in milliseconds. The first record, here the prefix, lies
    // at 128.
    const uint32_t frame1 = fixture_u32_at(bytes, 80), frame2 = fixture_u32_at(bytes, 84);
    const uint32_t speed_ms = fixture_u32_at(bytes, 16), prefix_size = fixture_u32_at(bytes, 128);
    ASSERT_EQ(fixture_u16_at(bytes, 128 + 4), FLC_PREFIX_MAGIC);
    // Makes sure the file is the case wanted: a prefix record that reaches exactly to frame 1.
    ASSERT_EQ(128 + prefix_size, frame1);
    ProgramRun run = run_flitool({"info", peer});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string& out = run.out;
    EXPECT_EQ(line_starting(out, "header:"),
              "header: size " + std::to_string(bytes.size()) +
                  ", magic 0xAF12, frames 27, width 320, height 200, " + "depth 8, flags 3, speed " +
                  std::to_string(speed_ms) + " ms, aspect " + std::to_string(fixture_u16_at(bytes, 38)) +
                  ":" + std::to_string(fixture_u16_at(bytes, 40)) + ", frame 1 at " + std::to_string(frame1) +
                  ", frame 2 at " + std::to_string(frame2));
    EXPECT_EQ(line_starting(out, "prefix record:"),
              "prefix record: offset 128, size " + std::to_string(prefix_size) + ", chunks " +
                  std::to_string(fixture_u16_at(bytes, 128 + 6)) + " (passed over)");
    const std::string record1 = line_starting(out, "record 1:");
    // rfind with position 0 can match at the start of the line alone, so this tests how the line
    // begins and leaves the rest of it open.
    EXPECT_EQ(record1.rfind("record 1: offset " + std::to_string(frame1) + ", ", 0), 0u) << record1;
    for (const char* name : {"PSTAMP", "COLOR_256", "BYTE_RUN"})
        EXPECT_NE(record1.find(name), std::string::npos) << record1;
    EXPECT_EQ(line_starting(out, "record 2:").rfind("record 2: offset " + std::to_string(frame2) + ", ", 0),
              0u);
    EXPECT_NE(line_starting(out, "record 2:").find(": DELTA_FLC "), std::string::npos) << out;
    // The 28th record is the ring frame, so it counts as a record but not in the 27 frames or in
    // the play time below.
    EXPECT_EQ(line_starting(out, "ring frame:"), "ring frame: present (28 records for 27 frames)");
    char play[128];
    std::snprintf(play, sizeof play, "play time: 27 frames x %u ms = %u ms = %.3f s per pass", speed_ms,
                  27 * speed_ms, 27 * speed_ms / 1000.0);
    EXPECT_EQ(line_starting(out, "play time:"), play);
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;

    // hopper.fli lacks its last pad byte: read whole, and said so.
    run = run_flitool({"info", PEER_DIR + "/hopper.fli"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.out.find("warning: record 1: the file ends one byte short of it"), std::string::npos)
        << run.out;
    // One missing byte gets its own warning and must not be reported as a record that runs past
    // the end as well.
    EXPECT_EQ(run.out.find("past the end"), std::string::npos) << run.out;
}

// The general reader passes over prefix records and knows DELTA_FLC in an
// FLI of another size; the classic reader, which also takes an FLI whose
// size the general reader refuses, knows neither.
TEST(FlitoolFlic, InfoWalksEachFliAsItsReaderDoes) {
    const std::string dir = fixture_temp_dir();
    // A 16-byte record header that announces 20 bytes and no chunks, followed by 4 bytes of filler
    // to make up that size.
    FixtureBytes prefix = fixture_frame_header(20, 0, FLC_PREFIX_MAGIC);
    fixture_append(prefix, {1, 2, 3, 4});
    // The black chunk is a bare 6-byte header, and the delta adds 2 bytes that count zero lines,
    // so it changes nothing. With the 16-byte record header the record has 30 bytes.
    const FixtureBytes frame =
        fixture_frame({fixture_chunk(FLI_BLACK, {}), fixture_chunk(FLC_DELTA, {0, 0})});
    const std::string not_a_frame =
        "warning: record 1 at offset 128: magic 0xF100 is not a frame's; reading stops here";
    // The same records under three picture sizes: 8 x 4 goes to the general reader, 320 x 200 to
    // the classic one, and 5000 x 200 exceeds the general reader's limit of 4096 and falls back to
    // the classic one. There the prefix at offset 128 is taken for record 1, and the walk ends.
    const struct {
        int width, height;
        std::vector<std::string> lines;
    } cases[] = {
        {8,
         4,
         {"prefix record: offset 128, size 20, chunks 0 (passed over)",
          "record 1: offset 148, size " + std::to_string(frame.size()) +
              ", chunks 2: FLI_BLACK 6, DELTA_FLC 8",
          "ring frame: present (2 records for 1 frames)"}},
        {320, 200, {not_a_frame}},
        {5000,
         200,
         {"warning: a picture of 5000 x 200, depth 8, is beyond the general reader: read at 320 x 200, as "
          "trelk "
          "reads it",
          not_a_frame}},
    };
    for (const auto& c : cases) {
        // The frame is counted twice because it is written twice, the second time as the ring
        // frame: 128 + 20 + 60 = 208 bytes.
        const auto size = static_cast<uint32_t>(FLI_HEADER_BYTES + prefix.size() + 2 * frame.size());
        FixtureBytes file =
            fixture_file_header(1, 3, size, static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height));
        for (const FixtureBytes& record : {prefix, frame, frame}) fixture_append(file, record);
        ASSERT_TRUE(fixture_write_file(dir + "/odd.fli", file));
        const ProgramRun run = run_flitool({"info", dir + "/odd.fli"});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        for (const std::string& line : c.lines)
            EXPECT_NE(run.out.find(line + "\n"), std::string::npos) << line << " in\n" << run.out;
        // Nothing is odd about the first file to the general reader.
        if (c.width == 8) {
            EXPECT_EQ(run.out.find("warning"), std::string::npos) << run.out;
        }
    }
}

TEST(FlitoolFlic, InfoJsonOfAWrittenFlcCarriesItsFields) {
    const std::string dir = fixture_temp_dir();
    std::vector<Decoded> frames;
    for (int f = 0; f < 3; ++f) frames.push_back(flc_test_frame(640, 480, f));
    const std::string path = dir + "/big.flc";
    ASSERT_TRUE(write_flc(path, 640, 480, 70, frames));
    const ProgramRun run = run_flitool({"info", "--json", path});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    ASSERT_TRUE(json_reader_present()) << "python3 reads the JSON";
    // Python expressions over the parsed JSON in `d`. Offsets are compared with the records inside
    // Python, so the expected text needs no numbers that depend on how well the frames are packed.
    const std::string fields =
        "d['variant'], d['header']['width'], d['header']['height'], d['header']['speed_ms'],"
        " d['header']['aspect_dx'], d['header']['aspect_dy'],"
        " d['header']['frame1_offset'] == d['records'][0]['offset'],"
        " d['header']['frame2_offset'] == d['records'][1]['offset'], d['record_count'], d['ring_frame'],"
        " d['interval_ms'], d['pass_ms'], d['pass_seconds'], d['prefix_records'],"
        " [c['name'] for c in d['records'][0]['chunks']], max(x['size'] for x in d['records']) > 65535,"
        " d['warnings']";
    // The 4 records are 3 frames and the ring frame, and a pass is 3 x 70 = 210 ms. Half of each
    // picture is noise, 153,600 pixels that hardly pack, so a record exceeds 65535 bytes.
    EXPECT_EQ(json_query(run.out, fields, dir),
              "FLC 640 480 70 1 1 True True 4 True 70 210 0.21 [] ['COLOR_256', 'BYTE_RUN'] True []\n");
}

TEST(FlitoolFlic, FilesNoReaderTakesAreRefusedByInfoAndDump) {
    const std::string dir = fixture_temp_dir();
    std::vector<Decoded> frames{flc_test_frame(8, 8, 0)};
    ASSERT_TRUE(write_flc(dir + "/wide.flc", 8, 8, 10, frames));
    Bytes wide = file_bytes(dir + "/wide.flc");
    // The width is stored at offset 8 with its low byte first, so 0x01, 0x20 reads as 0x2001 =
    // 8193. The rest of the file stays a valid FLC, which leaves the size as the reason to refuse
    // it.
    wide[8] = 0x01, wide[9] = 0x20;  // 8193 pixels wide
    ASSERT_TRUE(fixture_write_file(dir + "/wide.flc", wide));
    // 300 spaces, longer than a header, so that the file is refused for its type and not for being
    // short.
    Bytes not_flic(300, 0x20);
    ASSERT_TRUE(fixture_write_file(dir + "/text.flc", not_flic));
    const std::pair<std::string, std::string> cases[] = {
        {dir + "/wide.flc", "Picture larger than 4096 x 4096 or empty"},
        {dir + "/text.flc", "Not correct type of file"},
    };
    for (const auto& [path, message] : cases) {
        for (const char* command : {"info", "dump"}) {
            const ProgramRun run = run_flitool({command, path});
            EXPECT_EQ(run.exit_status, 1) << command << " " << path;
            EXPECT_EQ(run.err, std::string("flitool ") + command + ": " + path + ": " + message + "\n");
            // Nothing goes to standard output, so a caller that saves the dump does not get part
            // of a picture.
            EXPECT_EQ(run.out, "") << command << " " << path;
        }
    }
}

// A picture as it is shown: RGB of 8-bit levels (6-bit ones widened).
Bytes shown_rgb(const Decoded& frame, bool levels_8bit) {
    Bytes rgb(frame.pixels.size() * 3);
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        for (size_t c = 0; c < 3; ++c) {
            // Looks up the pixel's entry in the map, where entry n starts at byte 3n, and widens
            // the level if it has 6 bits.
            const uint8_t v = frame.colors[3 * size_t{frame.pixels[i]} + c];
            rgb[3 * i + c] = levels_8bit ? v : static_cast<uint8_t>(v << 2 | v >> 4);
        }
    }
    return rgb;
}

// The palette as a PNG should hold it: a PNG stores 8-bit levels, so an FLI map is widened and an
// FLC map returned as it is.
Bytes shown_palette(const Decoded& frame, bool levels_8bit) {
    Bytes palette = frame.colors;
    if (!levels_8bit) palette = widened_as_ffmpeg(palette);
    return palette;
}

// An animation on disk with the frames it holds.
struct Animation {
    std::string path;
    int width, height;
    // True for FLC files, false for FLI files with their 6-bit levels. shown_rgb and shown_palette
    // widen the levels when it is false.
    bool levels_8bit;
    double frame_cs;  // hundredths of a second a frame
    std::vector<Decoded> frames;
};

Animation written_flc(const std::string& dir, int width, int height, int frames) {
    // 33 ms a frame: 3 or 4 hundredths, as the rounded end times fall.
    Animation animation{dir + "/anim.flc", width, height, true, 3.3, {}};
    for (int f = 0; f < frames; ++f) animation.frames.push_back(flc_test_frame(width, height, f));
    EXPECT_TRUE(write_flc(animation.path, width, height, 33, animation.frames));
    return animation;
}

Animation written_small_fli(const std::string& dir) {
    // Speed 3: 3 x 65 clock units of 256 / 1,193,182 s.
    Animation animation{dir + "/anim.fli", 64, 41, false, 3 * 65 * 256 * 100 / 1193182.0, {}};
    // small_fli fills the frame list through the pointer, without the ring frame, and writes speed
    // 3 into the header; the frame_cs above has to agree with that speed.
    EXPECT_TRUE(fixture_write_file(animation.path, small_fli(64, 41, 3, &animation.frames)));
    return animation;
}

std::vector<int> ffprobe_durations(const std::string& path) {
    const Bytes out = command_output(
        "ffprobe -v error -select_streams v -show_entries packet=duration -of csv=p=0 " + quoted(path));
    // Reads line by line with atoi, so a line that is not a number counts as 0 instead of ending
    // the list.
    std::vector<int> durations;
    std::string text(out.begin(), out.end());
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        durations.push_back(std::atoi(text.substr(at, end - at).c_str()));
        // A last line without a newline is still taken, and then the loop ends.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return durations;
}

// The GIF, the folder of PNG frames and one PNG frame of an FLC and of an
// FLI of another size: each at the file's size with its shown colours.
TEST(FlitoolFlic, ExportWritesGifAndPngsAtTheFilesSizeWithItsColours) {
    const std::string dir = fixture_temp_dir();
    // Both files are written before the loop starts and lie in one folder side by side, which
    // their different names allow.
    for (const Animation& a : {written_flc(dir, 333, 211, 4), written_small_fli(dir)}) {
        const std::string what = a.path;
        ProgramRun run = run_flitool({"export", a.path, dir + "/out.gif"});
        ASSERT_EQ(run.exit_status, 0) << what << ": " << run.err;
        const std::vector<Bytes> gif = ffmpeg_rgb_frames(dir + "/out.gif", a.width, a.height);
        // The ring frame is not part of the GIF: the count is that of the frames alone.
        ASSERT_EQ(gif.size(), a.frames.size()) << what;
        for (size_t f = 0; f < gif.size(); ++f)
            EXPECT_TRUE(gif[f] == shown_rgb(a.frames[f], a.levels_8bit)) << what << ": GIF frame " << f + 1;
        // Each frame ends at its true time, rounded: errors do not add up.
        const std::vector<int> durations = ffprobe_durations(dir + "/out.gif");
        ASSERT_EQ(durations.size(), a.frames.size()) << what;
        // At 33 ms the FLC frames end at 3.3, 6.6, 9.9 and 13.2 hundredths, rounded to 3, 7, 10
        // and 13, so the delays are 3, 4, 3, 3. The FLI frames last 4.18 and end at 4, 8 and 13,
        // with delays 4, 4, 5.
        for (size_t f = 0; f < durations.size(); ++f) {
            EXPECT_EQ(durations[f], std::lround(static_cast<double>(f + 1) * a.frame_cs) -
                                        std::lround(static_cast<double>(f) * a.frame_cs))
                << what << ": frame " << f + 1;
        }

        run = run_flitool({"export", a.path, dir + "/frames"});
        ASSERT_EQ(run.exit_status, 0) << what << ": " << run.err;
        run = run_flitool({"export", "--frame", "2", a.path, dir + "/two.png"});
        ASSERT_EQ(run.exit_status, 0) << what << ": " << run.err;
        // Pairs a PNG path with the index of its frame. --frame counts from 1, so frame 2 belongs
        // to index 1.
        std::vector<std::pair<std::string, size_t>> pngs{{dir + "/two.png", 1}};
        for (size_t f = 0; f < a.frames.size(); ++f) {
            char name[48];
            std::snprintf(name, sizeof name, "/frames/frame_%04d.png", static_cast<int>(f + 1));
            pngs.emplace_back(dir + name, f);
        }
        EXPECT_EQ(directory_entries(dir + "/frames").size(), a.frames.size()) << what;
        for (const auto& [png_path, f] : pngs) {
            Picture png;
            std::string error;
            ASSERT_TRUE(png_read_picture(png_path, &png, &error)) << error;
            ASSERT_TRUE(png.indexed) << png_path;
            EXPECT_EQ(png.width, a.width) << png_path;
            EXPECT_TRUE(png.indices == a.frames[f].pixels) << png_path;
            EXPECT_TRUE(Bytes(png.palette.begin(), png.palette.end()) ==
                        shown_palette(a.frames[f], a.levels_8bit))
                << png_path;
        }
        // The second animation has fewer frames than the first, so a PNG left from the first would
        // spoil the count of files above.
        std::filesystem::remove_all(dir + "/frames");
    }
}

struct SheetCase {
    const char* name;
    Animation animation;
    // Where the thumbnail lies in its 80 x 60 box, and how many source
    // pixels across and down each of its pixels averages.
    int left, top, width, height, block_x;
    // Not a whole number for 320 x 200: 200 rows shown on 60 are 10 / 3 rows to a thumbnail pixel.
    // The test picks its way of checking by whether this is whole.
    double block_y;
};

// The mean of a block of the shown picture, as an area reduction gives it.
uint8_t block_mean(const Bytes& rgb, int width, int x0, int y0, int bx, int by, int c) {
    int sum = 0;
    for (int y = y0; y < y0 + by; ++y) {
        for (int x = x0; x < x0 + bx; ++x) sum += rgb[(static_cast<size_t>(y) * width + x) * 3 + c];
    }
    // Rounds to the nearest level in whole numbers, with halves going up: for 4 pixels with a sum
    // of 10 the result is (20 + 4) / 8 = 3, where plain division would give 2.
    return static_cast<uint8_t>((2 * sum + bx * by) / (2 * bx * by));
}

// A 320 x 200 FLI whose frames are flat in blocks of 4 x 10 pixels, each of
// which a thumbnail at 4:3 shows as 1 x 3 of its pixels.
Animation block_fli(const std::string& dir, int frames) {
    // The duration of a frame is left at 0 because the contact sheet test, which uses this
    // animation, does not look at time.
    Animation animation{dir + "/blocks.fli", 320, 200, false, 0.0, {}};
    std::vector<FixtureImage> images;
    uint32_t noise = 99;
    for (int f = 0; f < frames; ++f) {
        FixtureImage image = fixture_test_image(f);
        // 80 blocks across and 20 down. Three thumbnail rows cover 10 source rows, so a thumbnail
        // pixel lies within one flat block, and its mean is the block's own colour without
        // rounding.
        std::vector<uint8_t> block_value(80 * 20);
        for (uint8_t& value : block_value) value = static_cast<uint8_t>((noise = noise * 69069u + 1u) >> 24);
        for (int y = 0; y < 200; ++y) {
            // Replaces the fixture's pixels and keeps its colour map. Row 25 and column 9, for
            // example, fall in block 2 x 80 + 2 = 162.
            for (int x = 0; x < 320; ++x) image.pixels[y * 320 + x] = block_value[(y / 10) * 80 + x / 4];
        }
        images.push_back(image);
        animation.frames.push_back({image.pixels, image.colors});
    }
    EXPECT_TRUE(fixture_write_file(animation.path, fixture_animation(images, 5)));
    return animation;
}

// The contact sheet shows each frame in the shape the player shows it:
// 320 x 200 at 4:3, other sizes with square pixels, centred in its box.
TEST(FlitoolFlic, ContactSheetThumbnailsTakeTheShownShape) {
    const std::string dir = fixture_temp_dir();
    // written_flc uses one fixed file name, and the files of all cases exist at the same time, so
    // each FLC needs a folder of its own.
    std::filesystem::create_directory(dir + "/a");
    std::filesystem::create_directory(dir + "/b");
    // In a box of 80 x 60, 640 x 480 fits at one eighth, while 120 x 120 is held to 60 x 60 by the
    // height and moves (80 - 60) / 2 = 10 to the right.
    const SheetCase cases[] = {
        {"320 x 200 FLI at 4:3", block_fli(dir, 3), 0, 0, 80, 60, 4, 10.0 / 3},
        {"640 x 480 FLC", written_flc(dir + "/a", 640, 480, 3), 0, 0, 80, 60, 8, 8},
        {"120 x 120 FLC, square", written_flc(dir + "/b", 120, 120, 12), 10, 0, 60, 60, 2, 2},
    };
    for (const SheetCase& c : cases) {
        const Animation& a = c.animation;
        const auto count = static_cast<int>(a.frames.size());
        const ProgramRun run = run_flitool({"export", a.path, "--sheet", dir + "/sheet.png"});
        ASSERT_EQ(run.exit_status, 0) << c.name << ": " << run.err;
        Picture sheet;
        std::string error;
        ASSERT_TRUE(png_read_picture(dir + "/sheet.png", &sheet, &error)) << error;
        const SheetSize size = contact_sheet_size(count);
        // Width and height are asserted before any pixel is read, since sheet_at computes its
        // index without checking it.
        ASSERT_EQ(sheet.width, size.width) << c.name;
        ASSERT_EQ(sheet.height, size.height) << c.name;
        const auto sheet_at = [&](int x, int y, int ch) {
            return sheet.rgb[(static_cast<size_t>(y) * sheet.width + x) * 3 + ch];
        };
        int wrong = 0;
        for (int f = 0; f < count; ++f) {
            const Bytes rgb = shown_rgb(a.frames[f], a.levels_8bit);
            // Boxes run along a row and then down: the remainder picks the column, the quotient
            // the row, and the gap is the margin before the first box.
            const int box_x = SHEET_GAP + (f % SHEET_COLUMNS) * SHEET_CELL_WIDTH;
            const int box_y = SHEET_GAP + (f / SHEET_COLUMNS) * SHEET_CELL_HEIGHT;
            for (int y = 0; y < SHEET_THUMB_HEIGHT; ++y) {
                for (int x = 0; x < SHEET_THUMB_WIDTH; ++x) {
                    const bool inside =
                        x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height;
                    for (int ch = 0; ch < 3; ++ch) {
                        // What lies in the box but outside the thumbnail must show the background,
                        // as the 10 columns on either side of the square picture do.
                        int want = SHEET_BACKGROUND;
                        if (inside) {
                            // Flat blocks need no rounding; in the others each
                            // pixel is the mean of whole source pixels.
                            const int tx = x - c.left, ty = y - c.top;
                            // Cutting to a whole number tells the two kinds of case apart: 8 and 2
                            // are unchanged, while 10 / 3 becomes 3 and no longer equals block_y.
                            const int by = static_cast<int>(c.block_y);
                            // For the flat blocks one source pixel is enough: thumbnail rows 0, 1
                            // and 2 read source rows 0, 3 and 6 of the first block, and row 3
                            // reads row 10, the start of the next.
                            want = by == c.block_y
                                       ? block_mean(rgb, a.width, tx * c.block_x, ty * by, c.block_x, by, ch)
                                       : block_mean(rgb, a.width, tx * c.block_x,
                                                    static_cast<int>(ty * c.block_y), 1, 1, ch);
                        }
                        // Wrong levels are counted and reported once, as a shifted thumbnail would
                        // otherwise give thousands of failures.
                        wrong += sheet_at(box_x + x, box_y + y, ch) != want;
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

// A deep-colour file of three records, one of each chunk that only those
// files have: DTA_BRUN, then DTA_LC, then DTA_COPY, with the pictures each
// record leaves.
struct DeepAnimation {
    std::string path;
    int width, height;
    std::vector<Bytes> pictures;
};

DeepAnimation written_deep(const std::string& path, const DeepFormat& format, int width, int height) {
    DeepAnimation animation{path, width, height, {}};
    const int32_t bpp = format.bytes_per_pixel;
    std::vector<FixtureBytes> records;
    // Holds the picture the last record left, which the delta record is built against.
    DeepImage before{};
    for (int k = 0; k < 3; ++k) {
        const DeepImage image = deep_test_image(width, height, bpp, k);
        // The order matters: the run-length record gives a full picture, the delta changes that
        // one, and the copy replaces the whole again. A delta in first place would have no picture
        // to start from.
        const FixtureBytes chunk =
            k == 0   ? deep_chunk(FLC_DTA_BRUN, deep_brun_payload(image.bytes, width, height, bpp))
            : k == 1 ? deep_chunk(FLC_DTA_LC, deep_delta_payload(before, image))
                     : deep_chunk(FLC_DTA_COPY, deep_copy_payload(image));
        records.push_back(fixture_frame({chunk}));
        animation.pictures.push_back(image.bytes);
        // Kept for the next round, so that DTA_LC at k = 1 encodes the change from picture 0 to
        // picture 1.
        before = image;
    }
    EXPECT_TRUE(fixture_write_file(path, deep_file(width, height, format.depth, records, format.magic)));
    return animation;
}

// ffmpeg's frames of a file in one of its raw pixel formats.
std::vector<Bytes> ffmpeg_raw_frames(const std::string& path, const char* pixel_format, size_t frame_bytes) {
    // Asks for the pixels in the file's own format, so that the bytes can be compared without a
    // colour conversion. frame_bytes must be the exact size of a picture in that format, or the
    // frames are cut in the wrong places.
    const Bytes raw =
        command_output("ffmpeg -v quiet -i " + quoted(path) + " -fps_mode passthrough -f rawvideo -pix_fmt " +
                       pixel_format + " - 2>/dev/null");
    std::vector<Bytes> frames;
    for (size_t at = 0; at + frame_bytes <= raw.size(); at += frame_bytes)
        frames.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(at),
                            raw.begin() + static_cast<std::ptrdiff_t>(at + frame_bytes));
    return frames;
}

size_t distinct_colors(const Bytes& rgb) {
    std::vector<uint32_t> colors;
    // Packs the three levels into one number, so that sorting puts equal colours side by side and
    // unique can count them. The bytes are taken by value order, not by position in the picture.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        colors.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
    std::sort(colors.begin(), colors.end());
    return static_cast<size_t>(std::unique(colors.begin(), colors.end()) - colors.begin());
}

// The mean absolute difference of two pictures in levels of 0 to 255, over all bytes. `b` must be
// at least as long as `a`, as it is read at the same indexes.
double mean_difference(const Bytes& a, const Bytes& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int{a[i]} - int{b[i]});
    return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

// Deep-colour files of every depth, 7 pixels wide (an odd width, 16 colours
// a frame at most) and 300 (packets beyond 127 pixels, well over 256
// colours), each written once with ffmpeg's frames of it, natively and in RGB.
class DeepColourFiles : public ::testing::Test {
protected:
    // One generated file with what is expected of it: the pictures as written, ffmpeg's frames in
    // the file's pixel format (native) and the same frames as 8-bit RGB. `format` points into
    // DEEP_FORMATS and is not owned.
    struct File {
        std::string what;
        const DeepFormat* format;
        DeepAnimation animation;
        size_t frame_bytes;
        std::vector<Bytes> native, rgb;
    };

    // Runs once for the whole suite, so each file is written and decoded by ffmpeg one time and
    // not again for each test.
    static void SetUpTestSuite() {
        // Leaves files_ empty when ffmpeg can't be run; SetUp then fails each test with a message
        // that says so.
        if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) return;
        dir_ = fixture_temp_dir();
        for (const DeepFormat& format : DEEP_FORMATS) {
            for (const int width : {7, 300}) {
                File file{
                    std::string(format.name) + ", width " + std::to_string(width), &format, {}, 0, {}, {}};
                // The number in the name is the file's place in the list, which is unique because
                // the file is added after it is written.
                file.animation =
                    written_deep(dir_ + "/deep" + std::to_string(files_.size()) + ".flc", format, width, 5);
                // Rows have no padding: a 7 x 5 picture of 3 bytes a pixel takes 105 bytes.
                file.frame_bytes = static_cast<size_t>(width) * 5 * format.bytes_per_pixel;
                file.native = ffmpeg_raw_frames(file.animation.path, format.ffmpeg_format, file.frame_bytes);
                file.rgb = ffmpeg_rgb_frames(file.animation.path, width, 5);
                files_.push_back(std::move(file));
            }
        }
    }
    static void TearDownTestSuite() {
        // The folder's name is empty when ffmpeg was not found, as no folder was made then.
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
        files_.clear();
    }
    // A fatal failure here keeps the test body from running. The bodies index native, rgb and
    // pictures with one counter, so the three lists must have the same length.
    void SetUp() override {
        ASSERT_FALSE(files_.empty()) << "ffmpeg is needed";
        for (const File& file : files_) {
            ASSERT_EQ(file.native.size(), file.animation.pictures.size()) << file.what;
            ASSERT_EQ(file.rgb.size(), file.animation.pictures.size()) << file.what;
        }
    }

    static const std::string& dir() { return dir_; }
    static const std::vector<File>& files() { return files_; }

    // Static, because googletest makes a new fixture object for each test, and the files have to
    // outlive it. The tests read them through the const accessors above.
    static inline std::string dir_;
    static inline std::vector<File> files_;
};

const char* pixel_format_name(FlicPixelFormat format) {
    // Indexed by the value of the enum, so the order must follow its declaration. Value 0 has no
    // name, and a null pointer can't be made into a string, so callers may pass just the three
    // deep formats.
    const char* names[] = {nullptr, "rgb555", "rgb565", "bgr24"};
    return names[format];
}

// Gives the name that info prints for the file's magic; what is neither FLX nor FLC counts as FLI.
std::string variant_name(const DeepFormat& format) {
    return format.magic == FLX_FILE_MAGIC ? "FLX" : format.magic == FLC_FILE_MAGIC ? "FLC" : "FLI";
}

// dump gives each record's pixels as written and as ffmpeg holds them
// natively, with no colour map.
TEST_F(DeepColourFiles, DumpGivesEachRecordsOwnPixels) {
    for (const File& file : files()) {
        const ProgramRun run = run_flitool({"dump", file.animation.path});
        ASSERT_EQ(run.exit_status, 0) << file.what << ": " << run.err;
        // The size is that of the pixels alone: a colour map of 768 bytes after a record would
        // show up here.
        ASSERT_EQ(run.out.size(), file.frame_bytes * file.animation.pictures.size()) << file.what;
        for (size_t f = 0; f < file.native.size(); ++f) {
            const Bytes state(run.out.begin() + static_cast<std::ptrdiff_t>(f * file.frame_bytes),
                              run.out.begin() + static_cast<std::ptrdiff_t>((f + 1) * file.frame_bytes));
            // Two references are used: ffmpeg decodes the file independently of our code, and the
            // fixture's own picture shows that the file holds what was meant to be written.
            EXPECT_TRUE(state == file.native[f]) << file.what << ": dump of record " << f + 1;
            EXPECT_TRUE(state == file.animation.pictures[f])
                << file.what << ": record " << f + 1 << " as written";
        }
    }
}

// Every frame's PNG, and one frame's alone, is ffmpeg's RGB picture exactly.
TEST_F(DeepColourFiles, PngExportsAreFfmpegsRgbPictures) {
    for (const File& file : files()) {
        ProgramRun run = run_flitool({"export", file.animation.path, dir() + "/frames"});
        ASSERT_EQ(run.exit_status, 0) << file.what << ": " << run.err;
        run = run_flitool({"export", "--frame", "3", file.animation.path, dir() + "/three.png"});
        ASSERT_EQ(run.exit_status, 0) << file.what << ": " << run.err;
        // Frame 3 counts from 1 on the command line and is index 2 here.
        std::vector<std::pair<std::string, size_t>> pngs{{dir() + "/three.png", 2}};
        for (size_t f = 0; f < file.rgb.size(); ++f) {
            char name[48];
            std::snprintf(name, sizeof name, "/frames/frame_%04d.png", static_cast<int>(f + 1));
            pngs.emplace_back(dir() + name, f);
        }
        for (const auto& [png_path, f] : pngs) {
            Picture png;
            std::string error;
            ASSERT_TRUE(png_read_picture(png_path, &png, &error)) << error;
            EXPECT_EQ(png.width, file.animation.width) << file.what << ": " << png_path;
            EXPECT_TRUE(png.rgb == file.rgb[f]) << file.what << ": " << png_path;
        }
        // The folder is shared by the suite, so the outputs are removed before the next file,
        // which must not be compared with PNGs left by this one.
        std::filesystem::remove_all(dir() + "/frames");
        std::filesystem::remove(dir() + "/three.png");
    }
}

// GIF frames are exact while a frame has at most 256 colours, and close beyond.
TEST_F(DeepColourFiles, GifFramesAreExactUpTo256ColoursAndCloseBeyond) {
    for (const File& file : files()) {
        const ProgramRun run = run_flitool({"export", file.animation.path, dir() + "/out.gif"});
        ASSERT_EQ(run.exit_status, 0) << file.what << ": " << run.err;
        const std::vector<Bytes> gif = ffmpeg_rgb_frames(dir() + "/out.gif", file.animation.width, 5);
        ASSERT_EQ(gif.size(), file.rgb.size()) << file.what;
        for (size_t f = 0; f < gif.size(); ++f) {
            // A GIF frame has a palette of at most 256 colours, so a picture within that limit
            // must come back exactly. One beyond it loses colours, and the mean error is held
            // below 4 of 255 levels. The choice follows the colours counted in ffmpeg's picture,
            // not the width of the file.
            if (distinct_colors(file.rgb[f]) <= 256) {
                EXPECT_TRUE(gif[f] == file.rgb[f]) << file.what << ": GIF frame " << f + 1;
            } else {
                EXPECT_LT(mean_difference(gif[f], file.rgb[f]), 4.0) << file.what << ": GIF frame " << f + 1;
            }
        }
        std::filesystem::remove(dir() + "/out.gif");
    }
}

TEST_F(DeepColourFiles, InfoNamesTheDepthPixelFormatAndDeepChunks) {
    for (const File& file : files()) {
        const ProgramRun run = run_flitool({"info", file.animation.path});
        ASSERT_EQ(run.exit_status, 0) << file.what << ": " << run.err;
        const std::string depth = "depth " + std::to_string(file.format->depth) + " (" +
                                  pixel_format_name(file.format->pixels) + " pixels)";
        EXPECT_NE(run.out.find(depth), std::string::npos) << file.what << ": " << run.out;
        // The colon before and the space after tie the match to a whole chunk name that stands
        // first in its record's list.
        for (const char* chunk : {": DTA_BRUN ", ": DTA_LC ", ": DTA_COPY "})
            EXPECT_NE(run.out.find(chunk), std::string::npos) << file.what << ": " << chunk;
        EXPECT_EQ(run.out.find("unknown type"), std::string::npos) << file.what << ": " << run.out;
    }
}

TEST_F(DeepColourFiles, InfoJsonNamesTheVariantPixelFormatAndChunks) {
    ASSERT_TRUE(json_reader_present()) << "python3 reads the JSON";
    for (const File& file : files()) {
        const ProgramRun run = run_flitool({"info", "--json", file.animation.path});
        ASSERT_EQ(run.exit_status, 0) << file.what << ": " << run.err;
        // Lists the chunk names over all records in file order, so it checks both that the names
        // are right and that each record holds its one chunk.
        EXPECT_EQ(json_query(run.out,
                             "d['variant'], d['pixel_format'], *[c['name'] for r in d['records'] for c in "
                             "r['chunks']]",
                             dir()),
                  variant_name(*file.format) + " " + pixel_format_name(file.format->pixels) +
                      " DTA_BRUN DTA_LC DTA_COPY\n")
            << file.what;
    }
}

// The contact sheet of a deep-colour file is the sheet of an indexed FLC
// holding the same colours: the thumbnails come from the pictures as shown.
TEST(FlitoolFlic, ContactSheetOfADeepFileShowsItsColours) {
    ASSERT_EQ(std::system("ffmpeg -version >/dev/null 2>&1"), 0) << "ffmpeg is needed";
    const std::string dir = fixture_temp_dir();
    for (const DeepFormat& format : DEEP_FORMATS) {
        const DeepAnimation a = written_deep(dir + "/deep.flc", format, 7, 5);
        const std::vector<Bytes> rgb = ffmpeg_rgb_frames(a.path, 7, 5);
        ASSERT_EQ(rgb.size(), a.pictures.size()) << format.name;
        std::vector<Decoded> indexed;
        for (const Bytes& picture : rgb) {
            // Turns the RGB picture into an indexed one without loss. Colours get entries in the
            // order they first appear, and the linear search is cheap for the 35 pixels of a 7 x 5
            // picture.
            Decoded frame{Bytes(picture.size() / 3), Bytes(MAP_BYTES)};
            int used = 0;
            for (size_t i = 0; i < frame.pixels.size(); ++i) {
                int entry = 0;
                while (entry < used &&
                       !std::equal(&picture[3 * i], &picture[3 * i] + 3, &frame.colors[3 * entry]))
                    ++entry;
                // Comes before the copy, because the map has room for 256 entries and a new colour
                // beyond them would be written past its end.
                ASSERT_LT(entry, 256) << format.name;
                // The search ended without a match, so the colour is new: it goes into the next
                // free entry, and the count moves on.
                if (entry == used) std::copy(&picture[3 * i], &picture[3 * i] + 3, &frame.colors[3 * used++]);
                frame.pixels[i] = static_cast<uint8_t>(entry);
            }
            indexed.push_back(std::move(frame));
        }
        // The FLC writer stores 8-bit levels, so the indexed file shows exactly the RGB values of
        // the deep one, and the two sheets must match pixel for pixel.
        ASSERT_TRUE(write_flc(dir + "/same.flc", 7, 5, 40, indexed));
        ProgramRun run = run_flitool({"export", a.path, "--sheet", dir + "/deep.png"});
        ASSERT_EQ(run.exit_status, 0) << format.name << ": " << run.err;
        run = run_flitool({"export", dir + "/same.flc", "--sheet", dir + "/same.png"});
        ASSERT_EQ(run.exit_status, 0) << format.name << ": " << run.err;
        Picture deep, same;
        std::string error;
        ASSERT_TRUE(png_read_picture(dir + "/deep.png", &deep, &error)) << error;
        ASSERT_TRUE(png_read_picture(dir + "/same.png", &same, &error)) << error;
        EXPECT_EQ(deep.width, same.width) << format.name;
        EXPECT_TRUE(deep.rgb == same.rgb) << format.name;
    }
}

// The DTA_ chunks are named only where the reader decodes them, in files of
// deep pixels; such files, FLI ones too, have chunk sizes of 32 bits.
TEST(FlitoolFlic, InfoNamesDtaChunksOnlyInDeepFilesWithTheirFullSizes) {
    const std::string dir = fixture_temp_dir();
    struct Case {
        const char* name;
        uint16_t magic, depth;
        const char* listed;      // how the chunk's record line lists it
        const char* not_listed;  // a line that must not appear
    } cases[] = {
        {"a 24-bit FLI with a DTA_COPY beyond 64 KB", FLI_FILE_MAGIC, 24, ": DTA_COPY 72006\n",
         "low 16 bits"},
        {"an 8-bit FLC, which passes DTA_COPY over", FLC_FILE_MAGIC, 8, ": type 26 72006\n", ": DTA_COPY"},
    };
    for (const Case& c : cases) {
        // 200 x 120 pixels of 3 bytes are 72000, and with the 6-byte chunk header 72006, which
        // does not fit 16 bits. Both cases use the same payload; the magic and the depth decide
        // how info lists it.
        const DeepImage image = deep_test_image(200, 120, 3, 0);
        const FixtureBytes record = fixture_frame({deep_chunk(FLC_DTA_COPY, deep_copy_payload(image))});
        const std::string path = dir + "/dta.flc";
        ASSERT_TRUE(fixture_write_file(path, deep_file(200, 120, c.depth, {record}, c.magic))) << c.name;
        const ProgramRun run = run_flitool({"info", path});
        ASSERT_EQ(run.exit_status, 0) << c.name << ": " << run.err;
        EXPECT_NE(run.out.find(c.listed), std::string::npos) << c.name << ": " << run.out;
        EXPECT_EQ(run.out.find(c.not_listed), std::string::npos) << c.name << ": " << run.out;
    }
}

// A 320 x 200 FLI of deep pixels is no picture for the classic reader: dump
// and info take it at its pixel format, as ffmpeg decodes it.
TEST(FlitoolFlic, DeepFliOfTheClassicSizeDumpsItsOwnPixels) {
    ASSERT_EQ(std::system("ffmpeg -version >/dev/null 2>&1"), 0) << "ffmpeg is needed";
    const std::string dir = fixture_temp_dir();
    for (const DeepFormat& format : DEEP_FORMATS) {
        // Just the formats stored under the FLI magic are of interest: that magic with 320 x 200
        // is what the classic reader would otherwise take.
        if (format.magic != FLI_FILE_MAGIC) continue;
        const DeepAnimation a = written_deep(dir + "/deep.fli", format, 320, 200);
        const size_t frame_bytes = size_t{320} * 200 * format.bytes_per_pixel;
        const std::vector<Bytes> native = ffmpeg_raw_frames(a.path, format.ffmpeg_format, frame_bytes);
        ProgramRun run = run_flitool({"dump", a.path});
        ASSERT_EQ(run.exit_status, 0) << format.name << ": " << run.err;
        Bytes expected;
        for (const Bytes& frame : native) expected.insert(expected.end(), frame.begin(), frame.end());
        // Without this count, frames missing from ffmpeg's output would shorten the expected bytes
        // and look like a mistake in the dump.
        EXPECT_EQ(native.size(), a.pictures.size()) << format.name;
        // The whole output is compared at once, so its length, the order of the records and the
        // absence of a colour map are checked together.
        EXPECT_TRUE(Bytes(run.out.begin(), run.out.end()) == expected) << format.name;
        run = run_flitool({"info", a.path});
        EXPECT_NE(run.out.find(": DTA_BRUN "), std::string::npos) << format.name << ": " << run.out;
    }
}

}  // namespace
