// SPDX-License-Identifier: MIT
// flitool export end to end, on animations built byte by byte by the test
// fixture: the GIF through ffmpeg, the PNG frames and the contact sheet
// through libpng, each against our reader's frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tests/fli_fixture.h"
#include "tests/media_fixture.h"
#include "tools/media/contact_sheet.h"
#include "tools/media/frame_delays.h"
#include "tools/media/png_io.h"

namespace {

// The GIF checks hand this size to ffmpeg_rgb_frames and compare what comes back with the reader's
// frames, so it must stay the size of the pictures the fixture makes.
constexpr int W = 320, H = 200;
// The tests spell out results that follow from this count: the total of 42 hundredths, the lists
// of six delays, the six PNG names and the message "has 6 frames, no frame 7". Change them
// together.
constexpr int FRAMES = 6;

// Frames whose pixels and colour maps both change, saved as an FLI file.
std::string make_fli(const std::string& dir, int16_t speed) {
    std::vector<FixtureImage> images;
    for (int i = 0; i < FRAMES; ++i) images.push_back(fixture_test_image(i));
    // The name is fixed, so a second call with the same folder replaces the file.
    // GifTakesThePaceAskedFor uses this to change the speed from case to case, and other tests
    // expect "anim.fli" in their folder listings.
    const std::string path = dir + "/anim.fli";
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a string.
    EXPECT_TRUE(fixture_write_file(path, fixture_animation(images, speed)));
    return path;
}

// Returns the duration of each video packet, which for a GIF is the image's delay in hundredths of
// a second. ffprobe prints one bare number a line, and reading stops at the first text that is not
// a number. The path goes into the shell command between single quotes, so it must not contain
// one.
std::vector<int> ffprobe_durations(const std::string& path) {
    const std::string command =
        "ffprobe -v error -select_streams v -show_entries packet=duration -of csv=p=0 '" + path + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::vector<int> durations;
    int value = 0;
    while (pipe != nullptr && std::fscanf(pipe, "%d", &value) == 1) durations.push_back(value);
    // The exit status is dropped: a failed ffprobe shows up as an empty or short list, which the
    // callers catch by comparing the size or the whole list.
    if (pipe != nullptr) pclose(pipe);
    return durations;
}

TEST(FlitoolExport, GifPlaysTheFramesOnceWithTheFileSpeed) {
    const std::string dir = fixture_temp_dir();
    const std::string fli = make_fli(dir, 5);
    const ProgramRun run = run_flitool({"export", fli, dir + "/anim.gif"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::vector<ReadFrame> ours = read_fli_frames(fli, FRAMES);
    const std::vector<Bytes> theirs = ffmpeg_rgb_frames(dir + "/anim.gif", W, H);
    ASSERT_EQ(ours.size(), static_cast<size_t>(FRAMES));
    // Both sizes are asserted before the loop, which indexes the two lists together.
    ASSERT_EQ(theirs.size(), static_cast<size_t>(FRAMES));
    // Comparing inside EXPECT_TRUE keeps a failure to one line with the frame number; EXPECT_EQ
    // would try to print pictures of 192,000 bytes.
    for (int f = 0; f < FRAMES; ++f) EXPECT_TRUE(ours[f].rgb() == theirs[f]) << "frame " << f + 1;

    // Speed 5 is 6.973 hundredths a frame: six frames last 42 of them.
    const std::vector<int> durations = ffprobe_durations(dir + "/anim.gif");
    ASSERT_EQ(durations.size(), static_cast<size_t>(FRAMES));
    int total = 0;
    for (int d : durations) {
        // The sum below fixes the pace, while this line lets a frame differ by one hundredth. With
        // rounded end times of 6.97, 13.95, 20.92, 27.89, 34.87 and 41.84 the frames end at 7, 14,
        // 21, 28, 35 and 42.
        EXPECT_TRUE(d == 6 || d == 7) << d;
        total += d;
    }
    EXPECT_EQ(total, 42);
    const Bytes gif = file_bytes(dir + "/anim.gif");
    // The application extension that makes a GIF loop: its name, then a data block of 3 bytes
    // whose first byte is 1. The loop count that follows in the file is not compared.
    const std::string loop = "NETSCAPE2.0\x03\x01";
    EXPECT_NE(std::search(gif.begin(), gif.end(), loop.begin(), loop.end()), gif.end());
    // The whole listing is compared, so a temporary file left beside the GIF would fail the test
    // too.
    const std::vector<std::string> expected_entries{"anim.fli", "anim.gif"};
    EXPECT_EQ(directory_entries(dir), expected_entries);
}

// --fps and --speed give a GIF the delays of that pace: for a file of speed
// 0, which has none, or in place of the file's own.
TEST(FlitoolExport, GifTakesThePaceAskedFor) {
    const std::string dir = fixture_temp_dir();
    struct Case {
        int16_t file_speed;
        std::vector<std::string> pace;
        // The expected delays are differences between rounded end times. At 30 frames a second the
        // frames end at 3.33, 6.67, 10, 13.33, 16.67 and 20 hundredths, rounded to 3, 7, 10, 13,
        // 17 and 20, which gives 3, 4, 3, 3, 4, 3.
        std::vector<int> delays;
    };
    const Case cases[] = {
        {0, {"--fps", "12.5"}, {8, 8, 8, 8, 8, 8}},
        {0, {"--fps", "30"}, {3, 4, 3, 3, 4, 3}},          // 100 / 3 a frame, rounded at each end
        {5, {"--speed", "10"}, {14, 14, 14, 14, 14, 14}},  // 13.95 hundredths a frame: 84 in all
        {5, {"--fps=4"}, {25, 25, 25, 25, 25, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pace[0]);
        const std::string fli = make_fli(dir, c.file_speed);
        std::vector<std::string> arguments{"export", fli};
        arguments.insert(arguments.end(), c.pace.begin(), c.pace.end());
        arguments.push_back(dir + "/paced.gif");
        const ProgramRun run = run_flitool(arguments);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(ffprobe_durations(dir + "/paced.gif"), c.delays);
        // Removed so that the next case has to write its own GIF; otherwise ffprobe could read the
        // one left here.
        std::filesystem::remove(dir + "/paced.gif");
    }
    // The file is written again with a speed of its own, so that the refusals below come from the
    // options and not from a file without a pace.
    const std::string fli = make_fli(dir, 5);
    // The refused paces are zero, a negative speed, a speed beyond the largest signed 16-bit
    // number (32767), and both options at once.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--fps", "0"}, {"--speed", "-3"}, {"--speed", "40000"}, {"--fps", "3", "--speed", "3"}}) {
        std::vector<std::string> arguments{"export", fli};
        arguments.insert(arguments.end(), bad.begin(), bad.end());
        arguments.push_back(dir + "/bad.gif");
        const ProgramRun run = run_flitool(arguments);
        // In these tests status 2 stands for a command line that is wrong in itself, with the
        // usage in the message, and status 1 for a run that failed.
        EXPECT_EQ(run.exit_status, 2) << bad[0];
        EXPECT_NE(run.err.find("(usage: flitool export"), std::string::npos) << run.err;
    }
    // The four refused commands share this output name, so one look after the loop covers them.
    EXPECT_FALSE(std::filesystem::exists(dir + "/bad.gif"));
}

TEST(FlitoolExport, DirectoryGetsOneIndexedPngPerFrameWithItsPalette) {
    const std::string dir = fixture_temp_dir();
    const std::string fli = make_fli(dir, 3);
    const ProgramRun run = run_flitool({"export", fli, dir + "/frames"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::vector<std::string> expected_names{"frame_0001.png", "frame_0002.png", "frame_0003.png",
                                                  "frame_0004.png", "frame_0005.png", "frame_0006.png"};
    // Numbering starts at 1 with four digits, so expected_names[f] is the file of the reader's
    // frame f in the loop below.
    EXPECT_EQ(directory_entries(dir + "/frames"), expected_names);
    const std::vector<ReadFrame> ours = read_fli_frames(fli, FRAMES);
    ASSERT_EQ(ours.size(), static_cast<size_t>(FRAMES));
    for (int f = 0; f < FRAMES; ++f) {
        Picture png;
        std::string error;
        ASSERT_TRUE(png_read_picture(dir + "/frames/" + expected_names[f], &png, &error)) << error;
        ASSERT_TRUE(png.indexed);
        // Entry numbers and palette are compared separately, not the resulting RGB: a PNG that
        // looks the same but has its palette reordered would fail.
        EXPECT_EQ(png.indices, ours[f].pixels) << "frame " << f + 1;
        for (size_t i = 0; i < 768; ++i) {
            const uint8_t v = ours[f].colors[i];
            // A 6-bit level is widened by repeating its top two bits at the bottom, so 0 stays 0,
            // 32 becomes 130 and 63 becomes 255. ASSERT stops at the first wrong level instead of
            // reporting up to 768.
            ASSERT_EQ(png.palette[i], (v << 2) | (v >> 4)) << "frame " << f + 1 << " level " << i;
        }
    }
}

TEST(FlitoolExport, ExportedFramesMakeTheSameAnimationAgain) {
    // One colour map for every frame, so that make keeps it as it stands.
    const std::string dir = fixture_temp_dir();
    std::vector<FixtureImage> images;
    for (int i = 0; i < FRAMES; ++i) {
        images.push_back(fixture_test_image(i));
        images.back().colors = images.front().colors;
    }
    ASSERT_TRUE(fixture_write_file(dir + "/one.fli", fixture_animation(images, 4)));
    ProgramRun run = run_flitool({"export", dir + "/one.fli", dir + "/frames"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::vector<std::string> args{"make", "--speed", "4", dir + "/again.fli"};
    // The zero-padded names list the frames in playing order, which is the order make receives
    // them in.
    for (const std::string& name : directory_entries(dir + "/frames"))
        args.push_back(dir + "/frames/" + name);
    run = run_flitool(args);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // One record more than the frame count is asked for, so that a ring frame after the last frame
    // is compared as well.
    const std::vector<ReadFrame> original = read_fli_frames(dir + "/one.fli", FRAMES + 1);
    const std::vector<ReadFrame> again = read_fli_frames(dir + "/again.fli", FRAMES + 1);
    ASSERT_EQ(original.size(), again.size());
    for (size_t f = 0; f < original.size(); ++f) {
        EXPECT_TRUE(again[f].pixels == original[f].pixels) << "record " << f + 1;
        EXPECT_EQ(again[f].colors, original[f].colors) << "record " << f + 1;
    }
}

// The file cut inside the record of frame `frame` (1 for the first).
std::string cut_fli(const std::string& dir, const std::string& whole_path, int frame) {
    const Bytes whole = file_bytes(whole_path);
    // Records start after the 128-byte header, and each opens with its own size, low byte first.
    // The loop adds the sizes of the records before `frame`; three bytes of the size are read,
    // enough for records below 16 MB. For frame 4 it skips three records, and `end` is where the
    // fourth starts.
    uint32_t end = 128;
    for (int f = 1; f < frame; ++f) end += whole[end] | whole[end + 1] << 8 | whole[end + 2] << 16;
    const std::string path = dir + "/cut.fli";
    // Forty bytes of the record are kept, so it must be longer than that for the cut to fall
    // inside it. The header is copied unchanged and still counts every frame.
    EXPECT_TRUE(fixture_write_file(path, Bytes(whole.begin(), whole.begin() + end + 40)));
    return path;
}

TEST(FlitoolExport, DamagedFileKeepsTheFramesBeforeTheDamage) {
    const std::string dir = fixture_temp_dir();
    const std::string fli = make_fli(dir, 5);
    const std::string cut = cut_fli(dir, fli, 4);
    // One command writes two outputs from the damaged file, so both have to keep what was read
    // before the damage.
    const ProgramRun run = run_flitool({"export", cut, dir + "/cut.gif", "--sheet", dir + "/sheet.png"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err,
              "flitool export: " + cut + ": frame 4: File too short; the 3 frames before it are written\n");
    // The reference frames come from the whole file, not from the cut one, so they do not depend
    // on how the reader treats damage.
    const std::vector<ReadFrame> ours = read_fli_frames(fli, 3);
    const std::vector<Bytes> theirs = ffmpeg_rgb_frames(dir + "/cut.gif", W, H);
    ASSERT_EQ(theirs.size(), 3u);
    for (int f = 0; f < 3; ++f) EXPECT_TRUE(ours[f].rgb() == theirs[f]) << "frame " << f + 1;
    // The sheet keeps its size for every frame the header counts.
    Picture sheet;
    std::string error;
    ASSERT_TRUE(png_read_picture(dir + "/sheet.png", &sheet, &error)) << error;
    EXPECT_EQ(sheet.width, contact_sheet_size(FRAMES).width);

    // The same damage with a folder as output: the three good frames stay, and the status still
    // reports the failure.
    const ProgramRun frames = run_flitool({"export", cut, dir + "/frames"});
    EXPECT_EQ(frames.exit_status, 1);
    const std::vector<std::string> expected{"frame_0001.png", "frame_0002.png", "frame_0003.png"};
    EXPECT_EQ(directory_entries(dir + "/frames"), expected);
}

TEST(FlitoolExport, OneFrameAsOnePngFile) {
    const std::string dir = fixture_temp_dir();
    const std::string fli = make_fli(dir, 5);
    const std::vector<ReadFrame> ours = read_fli_frames(fli, FRAMES);
    // The first frame, one in the middle that builds on earlier records, and the last.
    for (int frame : {1, 4, FRAMES}) {
        // The ending is in capitals, so the test also needs the output kind to be recognised
        // whatever the case of its letters.
        const std::string png = dir + "/frame" + std::to_string(frame) + ".PNG";
        const ProgramRun run = run_flitool({"export", "--frame", std::to_string(frame), fli, png});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        Picture picture;
        std::string error;
        ASSERT_TRUE(png_read_picture(png, &picture, &error)) << error;
        EXPECT_TRUE(picture.rgb == ours[frame - 1].rgb()) << frame;
    }
    // A frame past the end, or a damaged file that ends before the frame, writes nothing.
    const ProgramRun past = run_flitool({"export", "--frame=7", fli, dir + "/seven.png"});
    // The status is 1 and not 2: the option is well formed, and it takes the file to know that
    // frame 7 is missing. This call also uses the --frame=N form, where the loop gives the number
    // as a word of its own.
    EXPECT_EQ(past.exit_status, 1);
    EXPECT_NE(past.err.find("has 6 frames, no frame 7"), std::string::npos) << past.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/seven.png"));
}

TEST(FlitoolExport, OutputNamesThatCannotBeWrittenAreRefusedWithWhatCan) {
    const std::string dir = fixture_temp_dir();
    const std::string fli = make_fli(dir, 5);
    const struct {
        std::vector<std::string> args;
        std::string message;
        // 1 where the words make sense but ask for an output that can't be written, 2 where the
        // command line itself is wrong.
        int status;
    } cases[] = {
        {{"export", fli, dir + "/out.png"}, "a PNG file holds one frame: give --frame N", 1},
        {{"export", fli, dir + "/out.jpg"},
         "can't write .jpg files; the output can be NAME.gif, a folder, NAME.png with --frame N, or a video",
         1},
        {{"export", "--frame", "2", fli, dir + "/out.gif"}, "--frame N writes one PNG file", 1},
        {{"export", "--frame", "0", fli, dir + "/out.png"}, "--frame takes a frame number", 2},
        {{"export", "--bogus", fli, dir + "/out.gif"}, "unknown option --bogus", 2},
        {{"export", fli}, "give one FLI or FLC file and an output", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ProgramRun run = run_flitool(c.args);
        EXPECT_EQ(run.exit_status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // The folder still holds the input alone, so a refused command has left no empty or
        // partial output.
        EXPECT_EQ(directory_entries(dir), std::vector<std::string>{"anim.fli"});
    }
}

TEST(FlitoolExport, NeverWritesOverItsInput) {
    const std::string dir = fixture_temp_dir();
    const std::string fli = make_fli(dir, 5);
    const Bytes bytes = file_bytes(fli);
    // Each case reaches the input by another route: the same path, a symbolic link, a hard link,
    // and a frame name inside the output folder. Comparing path strings would miss the links, and
    // a hard link can't be resolved to another path, so the files themselves have to be compared.
    std::filesystem::create_symlink(fli, dir + "/soft.gif");
    std::filesystem::create_hard_link(fli, dir + "/hard.png");
    std::filesystem::create_directory(dir + "/frames");
    // The input lies where frame 2 of its own export would go, so exporting to that folder would
    // overwrite it halfway through.
    const std::string inside = dir + "/frames/frame_0002.png";
    std::filesystem::copy_file(fli, inside);
    const std::vector<std::vector<std::string>> cases = {
        {"export", fli, dir + "/d.gif", "--sheet", fli},
        {"export", fli, dir + "/soft.gif"},
        {"export", "--frame", "1", fli, dir + "/hard.png"},
        {"export", inside, dir + "/frames"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        const ProgramRun run = run_flitool(args);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_NE(run.err.find("give the output another name"), std::string::npos) << run.err;
        EXPECT_EQ(file_bytes(fli), bytes);
        EXPECT_EQ(file_bytes(inside), bytes);
    }
    // d.gif itself clashes with nothing, but the sheet of the same command would overwrite the
    // input; the refusal must leave no GIF behind.
    EXPECT_FALSE(std::filesystem::exists(dir + "/d.gif"));
    // Frame 1 has a free name and would come before the clash, yet it must not be left in the
    // folder.
    EXPECT_EQ(directory_entries(dir + "/frames"), std::vector<std::string>{"frame_0002.png"});
}

TEST(FlitoolExport, BadInputsFailWithoutTouchingOutputs) {
    const std::string dir = fixture_temp_dir();
    const std::string fli = make_fli(dir, 5);
    const Bytes whole = file_bytes(fli);
    // Cut inside the third frame record.
    const uint32_t first = fixture_u32_at(whole, FLI_HEADER_BYTES);
    // The second record starts right after the first, so its size is found at the header's length
    // plus the first record's size. Adding both sizes to the header gives the start of the third
    // record.
    const uint32_t second = fixture_u32_at(whole, FLI_HEADER_BYTES + first);
    ASSERT_TRUE(fixture_write_file(
        dir + "/short.fli", Bytes(whole.begin(), whole.begin() + FLI_HEADER_BYTES + first + second + 40)));
    // 200 bytes are more than a whole header, so the refusal is about the type of the file and not
    // its length.
    ASSERT_TRUE(fixture_write_file(dir + "/text.fli", Bytes(200, 'x')));
    ASSERT_TRUE(fixture_write_file(dir + "/empty.fli", fixture_file(0, 5, {})));
    // An earlier GIF, which an export may replace: only a broken input keeps it.
    ASSERT_TRUE(fixture_write_file(dir + "/out.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 'o', 'l', 'd'}));
    std::filesystem::create_directory(dir + "/frames");
    // An earlier frame, which only a whole new set replaces.
    const Bytes old_frame{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 'o', 'l', 'd'};
    ASSERT_TRUE(fixture_write_file(dir + "/frames/frame_0001.png", old_frame));
    // Joins the names in both folders into one list. It shows new, missing and temporary files but
    // not changed contents, so out.gif and frame_0001.png are compared by their bytes as well.
    const auto listing = [&] {
        auto top = directory_entries(dir), inner = directory_entries(dir + "/frames");
        top.insert(top.end(), inner.begin(), inner.end());
        return top;
    };
    // A disk that is full: writes go to the device in place and fail.
    std::filesystem::create_symlink("/dev/full", dir + "/full.gif");
    std::filesystem::create_symlink("/dev/full", dir + "/full.png");
    // Taken after the last fixture file and link are made, since every case must end with exactly
    // this listing.
    const std::vector<std::string> before = listing();

    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"export", "--strict", dir + "/short.fli", dir + "/out.gif"}, "short.fli: frame 3: File too short"},
        {{"export", "--strict", dir + "/short.fli", dir + "/frames"}, "short.fli: frame 3: File too short"},
        {{"export", "--strict", dir + "/short.fli", dir + "/new_frames"},
         "short.fli: frame 3: File too short"},
        {{"export", "--strict", dir + "/short.fli", "--sheet", dir + "/sheet.png"}, "File too short"},
        {{"export", "--frame", "3", dir + "/short.fli", dir + "/three.png"},
         "short.fli: frame 3: File too short"},
        {{"export", dir + "/text.fli", dir + "/out.gif"}, "text.fli: Not correct type of file"},
        {{"export", dir + "/missing.fli", dir + "/out.gif"}, "missing.fli: Can't find file"},
        {{"export", dir + "/empty.fli", dir + "/out.gif"}, "empty.fli: the file has no frames"},
        {{"export", fli, dir + "/out.gif/frames"}, "out.gif/frames"},
        {{"export", fli, dir + "/full.gif"}, "full.gif: No space left on device"},
        {{"export", fli, "--sheet", dir + "/full.png"}, "full.png: No space left on device"},
    };
    // The cases with --strict treat damage as a failure of the whole export, where
    // DamagedFileKeepsTheFramesBeforeTheDamage keeps the good frames. The case out.gif/frames asks
    // for a folder below a regular file, which can't be created.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ProgramRun run = run_flitool(c.args);
        EXPECT_EQ(run.exit_status, 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(file_text(dir + "/out.gif"), "GIF89aold");
        EXPECT_EQ(file_bytes(dir + "/frames/frame_0001.png"), old_frame);
        EXPECT_EQ(listing(), before);
    }
}

// An animated GIF made by ffmpeg from its test picture, `filter` choosing and timing the frames.
std::string ffmpeg_gif(const std::string& dir, const std::string& name, const std::string& source,
                       const std::string& filter) {
    const std::string path = dir + "/" + name;
    // `filter` is put directly before the split, so it must be empty or end with a comma. One copy
    // of the frames yields a palette and the other is drawn with it. With vfr the chosen frames
    // keep their own times instead of having the gaps filled with repeats.
    const ProgramRun run =
        run_program({"/usr/bin/env", "ffmpeg", "-v", "error", "-f", "lavfi", "-i", source, "-vf",
                     filter + "split[a][b];[a]palettegen[p];[b][p]paletteuse", "-fps_mode", "vfr", path},
                    {}, dir);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    return path;
}

int sum(const std::vector<int>& values) {
    int total = 0;
    for (const int v : values) total += v;
    return total;
}

TEST(FlitoolExport, GifOfFastFramesShowsTheFrameOnScreenEveryTwoHundredths) {
    // 30 frames at speed 1, 1.39 hundredths each: more than a browser shows.
    const std::string dir = fixture_temp_dir();
    const std::string source = ffmpeg_gif(dir, "ts.gif", "testsrc2=size=320x200:rate=10:duration=3", "");
    ASSERT_EQ(run_flitool({"make", "--speed", "1", dir + "/fast.fli", source}).exit_status, 0);
    const ProgramRun run = run_flitool({"export", dir + "/fast.fli", dir + "/fast.gif"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // 30 frames of 1.3946 hundredths last 41.84, rounded to 42. At 2 hundredths an image that
    // makes room for 21 images, so 9 frames are left out.
    EXPECT_EQ(run.out,
              dir +
                  "/fast.gif: 30 frames as 21 images over 0.42 s; 9 frames left out, as they "
                  "follow the picture before sooner than the 2 hundredths of a second browsers show\n");
    const std::vector<int> durations = ffprobe_durations(dir + "/fast.gif");
    ASSERT_EQ(durations.size(), 21u);
    for (const int d : durations) EXPECT_EQ(d, 2);
    // Each image is the frame the player shows at the image's start.
    const std::vector<ReadFrame> ours = read_fli_frames(dir + "/fast.fli", 30);
    const std::vector<Bytes> theirs = ffmpeg_rgb_frames(dir + "/fast.gif", W, H);
    ASSERT_EQ(theirs.size(), durations.size());
    for (size_t image = 0; image < theirs.size(); ++image) {
        const double at_seconds = 0.02 * static_cast<double>(image);
        // The half hundredth is there because frame starts are rounded to whole hundredths. Image
        // 2 starts at 4 hundredths, and frame 3 (from 0) at 4.18, which rounds to 4: (4 + 0.5) /
        // 1.3946 gives 3, where 4 / 1.3946 would give 2.
        const auto frame =
            static_cast<size_t>(at_seconds / speed_frame_seconds(1) + 0.5 / 100 / speed_frame_seconds(1));
        // The clamp keeps the index within the 30 frames read, whatever the sum above gives.
        EXPECT_TRUE(ours[std::min<size_t>(frame, 29)].rgb() == theirs[image]) << "image " << image;
    }
}

TEST(FlitoolExport, GifOfVaryingDelaysComesBackAsLongAsTheAnimation) {
    // Delays of 5 to 10 hundredths, made into speed-1 frames repeated, and exported again.
    const std::string dir = fixture_temp_dir();
    // select keeps a frame when the sum of its terms is not zero: each ninth frame, frames 50 to
    // 56 and those after 180, which makes the gaps uneven. The backslashes keep the commas inside
    // the expression.
    const std::string source = ffmpeg_gif(dir, "vary.gif", "testsrc2=size=320x200:rate=100:duration=2",
                                          "select='not(mod(n\\,9))+between(n\\,50\\,56)+gt(n\\,180)',");
    ASSERT_EQ(run_flitool({"make", dir + "/vary.fli", source}).exit_status, 0);
    const FliHeaderFields header = read_fli_header(dir + "/vary.fli");
    // No speed was given, so make had to choose it. The expected length below is counted in frames
    // of speed 1 and would be wrong for another.
    ASSERT_EQ(header.speed, 1);
    const ProgramRun run = run_flitool({"export", dir + "/vary.fli", dir + "/back.gif"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // Nothing is printed, in contrast to the GIF of fast frames: no picture had to be left out.
    EXPECT_EQ(run.out, "");
    const std::vector<int> durations = ffprobe_durations(dir + "/back.gif");
    for (const int d : durations) EXPECT_GE(d, 2);
    EXPECT_EQ(sum(durations), std::lround(header.frames * speed_frame_seconds(1) * 100));
    // make repeats a picture over several records to hold it; as many images as in the source
    // means the export joined the repeats again.
    EXPECT_EQ(durations.size(), ffprobe_durations(source).size());

    // An FLC file repeats records of a speed that divides every delay: the GIF comes back with its delays.
    const ProgramRun flc = run_flitool({"make", dir + "/vary.flc", source});
    ASSERT_EQ(flc.exit_status, 0) << flc.err;
    EXPECT_NE(flc.out.find("frame delays of 50 to 100 ms kept at 10 ms a frame"), std::string::npos)
        << flc.out;
    ASSERT_EQ(run_flitool({"export", dir + "/vary.flc", dir + "/again.gif"}).exit_status, 0);
    // At 10 ms a frame the delays of 50 to 100 ms are whole numbers of records, so here the delays
    // themselves must match, not just their sum.
    EXPECT_EQ(ffprobe_durations(dir + "/again.gif"), ffprobe_durations(source));
}

TEST(FlitoolExport, MakeFromGifSaysWhenTheSpeedMissesItsPace) {
    // 25 frames a second: speed 3 is 41.8 ms a frame.
    const std::string dir = fixture_temp_dir();
    const std::string source = ffmpeg_gif(dir, "ts25.gif", "testsrc2=size=320x200:rate=25:duration=1", "");
    const ProgramRun run = run_flitool({"make", dir + "/ts25.fli", source});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // Speed 3 lasts 3 x 13.946 = 41.84 ms, 1.84 ms more than the 40 ms asked for, or 4.6%. Over 25
    // frames that makes 1.046 s, the 1.05 s in the message.
    EXPECT_EQ(read_fli_header(dir + "/ts25.fli").speed, 3);
    EXPECT_NE(
        run.out.find("ts25.fli: frame delays kept at speed 3 (41.8 ms a frame); largest timing error 1.8 "
                     "ms, 4.6% of a delay; a pass lasts 1.05 s against the GIF's 1.00 s"),
        std::string::npos)
        << run.out;
}

}  // namespace
