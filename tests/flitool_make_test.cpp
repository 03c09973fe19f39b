// SPDX-License-Identifier: MIT
// flitool make end to end: the program run on image files, its output read
// back by our reader and by ffmpeg.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <filesystem>
#include <numeric>

#include "tests/built_programs.h"
#include "tests/fli_fixture.h"
#include "tests/media_fixture.h"
#include "tools/media/gif_io.h"
#include "tools/media/png_io.h"

namespace {

// This is the frame size the program takes without --fit: the refusal test expects a 640x480
// picture to be turned down as "not 320x200". Expected pixel and record sizes below derive from
// it, 320 * 200 = 64000.
constexpr int W = 320, H = 200;

// Pixels that change from frame to frame in runs, noise and a moving block.
Bytes test_pixels(int frame) {
    Bytes pixels(W * H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // The top 60 rows are bands six rows high with the values 0 to 9, which make long
            // runs. Below them each step in x adds 7 modulo 251, so neighbouring pixels differ.
            uint8_t v = static_cast<uint8_t>(y < 60 ? y / 6 : (x * 7 + y * 13) % 251);
            // The block is 40x40 and moves 30 pixels right per frame: columns 20 to 59 in frame 0,
            // 50 to 89 in frame 1. Its value 255 cannot come from the pattern around it, which
            // stops at 250, so the block tells one frame's pixels from another's.
            if (x >= 20 + frame * 30 && x < 60 + frame * 30 && y >= 100 && y < 140) v = 255;
            pixels[static_cast<size_t>(y) * W + x] = v;
        }
    }
    return pixels;
}

// A palette whose 8-bit levels are not all expansions of 6-bit ones.
Bytes test_palette() {
    Bytes palette(768);
    // For i = 1 this gives 37. Reduced to six bits that is 9, and 9 expanded again is 36, so a
    // comparison with the 8-bit palette would fail. Tests using this palette therefore compare
    // against six_bit() of it.
    for (size_t i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i * 37 + i / 3) % 256);
    return palette;
}

// Gives the 6-bit levels in which ReadFrame::colors is compared. The two low bits are dropped, not
// rounded: 37 becomes 9, and so does 39.
Bytes six_bit(const Bytes& palette) {
    Bytes levels(palette.size());
    for (size_t i = 0; i < palette.size(); ++i) levels[i] = palette[i] >> 2;
    return levels;
}

// A photo-like frame: smooth colour gradients and a moving disc, thousands of colours.
Bytes photo_rgb(int frame) {
    Bytes rgb(W * H * 3);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * W + x) * 3];
            // The disc's centre starts at column 80 and moves 25 columns right per frame, staying
            // on row 100. The limit 900 is the square of its radius, 30.
            const int dx = x - 80 - frame * 25, dy = y - 100;
            const bool disc = dx * dx + dy * dy < 900;
            // The divisors 319 and 199 are W - 1 and H - 1, so red and green reach exactly 255 in
            // the last column and row. Blue wraps at 256 instead, which yields far more colours
            // than one palette of 256 entries can hold.
            p[0] = static_cast<uint8_t>(disc ? 250 : x * 255 / 319);
            p[1] = static_cast<uint8_t>(disc ? 40 : y * 255 / 199);
            p[2] = static_cast<uint8_t>(disc ? 10 : (x * y) % 256);
        }
    }
    return rgb;
}

struct Made {
    std::string dir, fli;
};

// Checks a failure found while working on the files: status 1, the expected text, and exactly one
// newline in the error output, so that one message is printed and nothing after it. A wrong
// command line ends with status 2 and does not fit this helper.
void expect_fails_cleanly(const ProgramRun& run, const std::string& text) {
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST(FlitoolMake, IndexedFramesWithOnePaletteKeepPixelsAndPalette) {
    const std::string dir = fixture_temp_dir();
    const Bytes palette = test_palette();
    std::vector<std::string> args{"make", "--speed", "9", dir + "/out.fli"};
    const int frames = 4;
    for (int f = 0; f < frames; ++f) {
        const std::string name = dir + "/f" + std::to_string(f) + ".png";
        write_indexed_png(name, W, H, test_pixels(f), palette);
        args.push_back(name);
    }
    const ProgramRun run = run_flitool(args);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // The frame count in the header leaves out the ring frame, so it is 4 here although five
    // frames are read back below.
    const FliHeaderFields header = read_fli_header(dir + "/out.fli");
    EXPECT_EQ(header.frames, frames);
    EXPECT_EQ(header.speed, 9);
    EXPECT_EQ(header.flags, 3);
    EXPECT_EQ(header.size, std::filesystem::file_size(dir + "/out.fli"));

    const std::vector<ReadFrame> back = read_fli_frames(dir + "/out.fli", frames + 1);
    ASSERT_EQ(back.size(), static_cast<size_t>(frames + 1));
    for (int f = 0; f < frames; ++f) {
        EXPECT_EQ(back[f].pixels, test_pixels(f)) << "frame " << f + 1;
        // The frames share one palette, so each must still show the same colours after its record,
        // whether or not that record carries a colour map.
        EXPECT_EQ(back[f].colors, six_bit(palette)) << "frame " << f + 1;
    }
    // The ring frame turns the last frame back into the first.
    EXPECT_EQ(back[frames].pixels, back[0].pixels);
    EXPECT_EQ(back[frames].colors, back[0].colors);
    // The directory should hold the four PNG files and out.fli. That this equals the number of
    // records, frames + 1, is a coincidence.
    EXPECT_EQ(directory_entries(dir).size(), static_cast<size_t>(frames + 1));  // no temporary file left

    // flitool dump shows the same images and colour maps after every record.
    const ProgramRun dump = run_flitool({"dump", dir + "/out.fli"});
    ASSERT_EQ(dump.exit_status, 0) << dump.err;
    // Each dumped record is 64000 pixel bytes followed by 768 colour levels, 64768 bytes in all,
    // and five records make 323840. The substr() offsets below rely on this fixed size.
    ASSERT_EQ(dump.out.size(), static_cast<size_t>(frames + 1) * (64000 + 768));
    for (int f = 0; f <= frames; ++f) {
        const std::string record = dump.out.substr(static_cast<size_t>(f) * (64000 + 768), 64000 + 768);
        // The last record is the ring frame, which must show frame 0 again.
        Bytes expected = test_pixels(f == frames ? 0 : f);
        const Bytes levels = six_bit(palette);
        expected.insert(expected.end(), levels.begin(), levels.end());
        EXPECT_TRUE(Bytes(record.begin(), record.end()) == expected) << "record " << f + 1;
    }
}

// With at most 256 distinct colours that are all exact at six bits, quantizing has nothing to
// lose, so the comparison is for equality and not for closeness.
TEST(FlitoolMake, TrueColourFramesWithFewColoursComeBackExactly) {
    const std::string dir = fixture_temp_dir();
    std::vector<std::string> args{"make", dir + "/out.fli"};
    std::vector<Bytes> frames;
    for (int f = 0; f < 3; ++f) {
        // 200 colours over all frames, each one a 6-bit level pattern.
        Bytes rgb(W * H * 3);
        for (int i = 0; i < W * H; ++i) {
            // x / 16 gives 0 to 19 and y / 20 * 20 gives 0 to 180, so each frame holds all 200
            // values of k in 16x20 tiles. Adding f * 60 moves them to other tiles without adding
            // colours. Row 100, column 0 of frame 0 has k = 5 * 20 = 100.
            const int k = ((i % W) / 16 + (i / W) / 20 * 20 + f * 60) % 200;
            // k / 4 together with k % 64 identifies k, so the 200 colours are distinct. For k =
            // 100 the levels are 36, 25 and 52, which the next loop expands to the bytes 146, 101
            // and 211; shifting those right by two returns the levels.
            const uint8_t levels[3] = {uint8_t(k % 64), uint8_t(k / 4), uint8_t((k * 5) % 64)};
            for (int c = 0; c < 3; ++c)
                rgb[3 * i + c] = static_cast<uint8_t>((levels[c] << 2) | (levels[c] >> 4));
        }
        frames.push_back(rgb);
        const std::string name = dir + "/f" + std::to_string(f) + ".png";
        write_rgb_png(name, W, H, rgb);
        args.push_back(name);
    }
    const ProgramRun run = run_flitool(args);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::vector<ReadFrame> back = read_fli_frames(dir + "/out.fli", 4);
    ASSERT_EQ(back.size(), 4u);
    for (int f = 0; f < 3; ++f) EXPECT_EQ(back[f].rgb(), frames[f]) << "frame " << f + 1;
    // The fourth frame read is the ring frame and must equal the first picture.
    EXPECT_EQ(back[3].rgb(), frames[0]);
    EXPECT_EQ(read_fli_header(dir + "/out.fli").speed, 5);  // the default
}

TEST(FlitoolMake, IndexedFramesBeforeATrueColourOneShareTheQuantizedPalette) {
    // Frame 1 alone would keep its palette; frame 2 has none, so both are
    // quantized together and frame 1's colours must be in the palette too.
    const std::string dir = fixture_temp_dir();
    Bytes palette(768, 0), indices(W * H), rgb(W * H * 3);
    // The 40 entries have distinct colours, because e * 3 modulo 64 does not repeat for e below
    // 40. The other entries stay black. Each level is expanded from six bits to eight so that it
    // survives the trip through the file unchanged.
    for (int e = 0; e < 40; ++e) {
        for (int c = 0; c < 3; ++c)
            palette[3 * e + c] =
                static_cast<uint8_t>((((e * (c + 3)) % 64) << 2) | (((e * (c + 3)) % 64) >> 4));
    }
    for (int i = 0; i < W * H; ++i) {
        // Columns eight pixels wide use entries 0 to 39 once each, since 320 / 8 = 40. The two
        // frames together have 40 + 20 - 1 = 59 colours, black being common to both, so one
        // palette holds them exactly.
        indices[i] = static_cast<uint8_t>((i % W) / 8 % 40);
        const int k = (i / W) / 10;  // 20 grey levels
        for (int c = 0; c < 3; ++c) rgb[3 * i + c] = static_cast<uint8_t>(((k * 3) << 2) | ((k * 3) >> 4));
    }
    write_indexed_png(dir + "/first.png", W, H, indices, palette);
    write_rgb_png(dir + "/second.png", W, H, rgb);
    const ProgramRun run = run_flitool({"make", dir + "/out.fli", dir + "/first.png", dir + "/second.png"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::vector<ReadFrame> back = read_fli_frames(dir + "/out.fli", 2);
    ASSERT_EQ(back.size(), 2u);
    Bytes first_rgb(W * H * 3);
    // The quantized palette may put the colours in another order, so the first frame is compared
    // as RGB looked up through its source palette and not by index.
    for (int i = 0; i < W * H; ++i) std::copy_n(&palette[3 * indices[i]], 3, &first_rgb[3 * i]);
    EXPECT_TRUE(back[0].rgb() == first_rgb);
    EXPECT_TRUE(back[1].rgb() == rgb);
}

TEST(FlitoolMake, FfmpegDecodesTheSameFramesAsOurReader) {
    const std::string dir = fixture_temp_dir();
    // The two argument lists cover both routes to a palette: true-colour photos that must be
    // quantized with dithering, and indexed pictures that bring their own.
    std::vector<std::string> quantized{"make", "--dither", dir + "/photo.fli"};
    std::vector<std::string> indexed{"make", dir + "/indexed.fli"};
    for (int f = 0; f < 5; ++f) {
        const std::string name = dir + "/p" + std::to_string(f) + ".png";
        write_rgb_png(name, W, H, photo_rgb(f));
        quantized.push_back(name);
        const std::string index_name = dir + "/i" + std::to_string(f) + ".png";
        write_indexed_png(index_name, W, H, test_pixels(f), test_palette());
        indexed.push_back(index_name);
    }
    for (const auto* args : {&quantized, &indexed}) {
        // Five input names follow the output name, so it is the sixth from the end whatever
        // options come first: index 8 - 6 = 2 for the photo list and 7 - 6 = 1 for the indexed
        // one. Changing the number of frames above means changing this 6 too.
        const std::string fli = (*args)[args->size() - 6];
        SCOPED_TRACE(fli);
        const ProgramRun run = run_flitool(*args);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const std::vector<ReadFrame> ours = read_fli_frames(fli, 6);
        const std::vector<Bytes> theirs = ffmpeg_rgb_frames(fli, W, H);
        ASSERT_EQ(ours.size(), 6u);
        ASSERT_EQ(theirs.size(), 6u);  // ffmpeg shows the ring frame too
        // Comparing RGB also requires both decoders to expand 6-bit levels to eight bits in the
        // same way.
        for (size_t f = 0; f < 6; ++f) EXPECT_TRUE(ours[f].rgb() == theirs[f]) << "frame " << f + 1;
    }
    // The quantized frames stay close to the originals.
    const std::vector<ReadFrame> ours = read_fli_frames(dir + "/photo.fli", 5);
    ASSERT_EQ(ours.size(), 5u);
    for (int f = 0; f < 5; ++f) {
        const Bytes shown = ours[f].rgb(), original = photo_rgb(f);
        double error = 0;
        // The bytes are converted to int before subtracting, and the sum is averaged over all
        // channel bytes, 192000 per frame. The limit of 12 is thus a mean error per channel and
        // lets single pixels be further off.
        for (size_t i = 0; i < shown.size(); ++i) error += std::abs(int(shown[i]) - int(original[i]));
        EXPECT_LT(error / static_cast<double>(shown.size()), 12.0) << "frame " << f + 1;
    }
}

TEST(FlitoolMake, AnimatedGifBecomesTheFramesAViewerShows) {
    const std::string dir = fixture_temp_dir();
    Bytes table(256 * 3);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 5 + 3);
    Bytes full = test_pixels(0);
    Bytes patch(50 * 40);
    // Every third patch pixel has index 7, which the images below declare transparent. The others
    // are 100 plus their column in the 50-pixel-wide patch: patch[0] is transparent and patch[1]
    // is 101.
    for (size_t i = 0; i < patch.size(); ++i) patch[i] = i % 3 == 0 ? 7 : uint8_t(100 + i % 50);
    // The second image is disposed of to the background, so the third must be drawn on a canvas
    // where that rectangle holds entry 4. The third lies at columns 10 to 59 and rows 10 to 49,
    // clear of it.
    write_gif_file(dir + "/anim.gif", W, H, table, 4,
                   {gif_image(0, 0, W, H, full), gif_image(100, 50, 50, 40, patch, 2 /* to background */, 7),
                    gif_image(10, 10, 50, 40, patch, 1, 7)});
    const ProgramRun run = run_flitool({"make", dir + "/anim.fli", dir + "/anim.gif"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::vector<Picture> expected;
    std::string error;
    // The expected frames come from gif_read_frames(), so the single pixels checked at the end are
    // worked out by hand to have a result that does not depend on that reader. push_back() returns
    // void; the comma makes the callback return true.
    ASSERT_TRUE(gif_read_frames(
        dir + "/anim.gif", [&](const Picture& p) { return expected.push_back(p), true; }, &error));
    const std::vector<ReadFrame> back = read_fli_frames(dir + "/anim.fli", 3);
    ASSERT_EQ(back.size(), 3u);
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(back[f].pixels, expected[f].indices) << "frame " << f + 1;
        EXPECT_EQ(back[f].colors, six_bit(table));
    }
    // The patch's transparent pixels show the first image; after disposal the
    // background entry fills its place.
    EXPECT_EQ(back[1].pixels[50 * W + 100], full[50 * W + 100]);
    // Row 50, column 101 is the patch's second pixel, which is opaque, so the expected value is
    // 101 and not the 8 of the first image.
    EXPECT_EQ(back[1].pixels[50 * W + 101], patch[1]);
    // This point lies inside the disposed rectangle. The first image has 51 / 6 = 8 here and the
    // patch 120, so the value 4 can be mistaken for neither of them.
    EXPECT_EQ(back[2].pixels[51 * W + 120], 4);
}

TEST(FlitoolMake, FitScalesToTheFrameAndCentresOnBlackPixelForPixel) {
    const std::string dir = fixture_temp_dir();
    // With square pixels the narrow picture already has the full height and needs only centring:
    // (320 - 160) / 2 = 80, so it covers columns 80 to 239. The wide one is halved to exactly
    // 320x200 and leaves no bars.
    Bytes narrow(160 * 200 * 3), wide(640 * 400 * 3);
    for (size_t i = 0; i < narrow.size(); i += 3) narrow[i] = 252, narrow[i + 1] = 128;
    for (size_t i = 0; i < wide.size(); i += 3) wide[i + 2] = 252;
    write_rgb_png(dir + "/narrow.png", 160, 200, narrow);
    write_rgb_png(dir + "/wide.png", 640, 400, wide);
    const ProgramRun run = run_flitool({"make", "--fit", "--pixel-aspect", "square", dir + "/out.fli",
                                        dir + "/narrow.png", dir + "/wide.png"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::vector<ReadFrame> back = read_fli_frames(dir + "/out.fli", 2);
    ASSERT_EQ(back.size(), 2u);
    const Bytes first = back[0].rgb(), second = back[1].rgb();
    const auto at = [](const Bytes& rgb, int x, int y) {
        // The end is formed as a pointer plus 3 and not by indexing three further, because for the
        // last pixel, (319, 199), that index would lie outside the vector.
        return Bytes(&rgb[(static_cast<size_t>(y) * W + x) * 3],
                     &rgb[(static_cast<size_t>(y) * W + x) * 3] + 3);
    };
    // The first, a middle and the last row are sampled, so bars above or below either picture
    // would show up as well as wrong columns.
    for (int y : {0, 99, 199}) {
        EXPECT_EQ(at(first, 79, y), (Bytes{0, 0, 0}));
        EXPECT_EQ(at(first, 80, y), (Bytes{255, 130, 0}));  // shown as 6-bit levels: 252 as 255, 128 as 130
        EXPECT_EQ(at(first, 239, y), (Bytes{255, 130, 0}));
        EXPECT_EQ(at(first, 240, y), (Bytes{0, 0, 0}));
        EXPECT_EQ(at(second, 0, y), (Bytes{0, 0, 255}));
        EXPECT_EQ(at(second, 319, y), (Bytes{0, 0, 255}));
    }
}

TEST(FlitoolMake, RefusalsNameTheProblemAndLeaveTheOutputAlone) {
    const std::string dir = fixture_temp_dir();
    write_indexed_png(dir + "/good.png", W, H, test_pixels(0), test_palette());
    write_rgb_png(dir + "/big.png", 640, 480, Bytes(640 * 480 * 3, 9));
    const Bytes good = file_bytes(dir + "/good.png");
    std::FILE* file = std::fopen((dir + "/broken.png").c_str(), "wb");
    // Half of a good PNG still begins with the PNG signature, so it is recognised as one and fails
    // during decoding. That earns a different message from a file of another type.
    std::fwrite(good.data(), 1, good.size() / 2, file);
    std::fclose(file);
    file = std::fopen((dir + "/text.png").c_str(), "wb");
    // The name ends in .png but the content is plain text; the message expected below shows that
    // the name does not decide the type.
    std::fputs("hello\n", file);
    std::fclose(file);
    write_gif_file(dir + "/anim.gif", W, H, test_palette(), 0, {gif_image(0, 0, W, H, test_pixels(1))});
    const std::string out = dir + "/out.fli";
    // An animation made before, which no failed run may touch.
    ASSERT_EQ(run_flitool({"make", "--speed", "9", out, dir + "/good.png"}).exit_status, 0);
    // The animation was made at speed 9, while the default is 5, so even a rewrite from the same
    // picture at the default speed would change these bytes.
    const std::string precious = file_text(out);
    // Listed once all the inputs and the output exist. Comparing against it after each run catches
    // temporary files that a failed run leaves behind.
    const std::vector<std::string> before = directory_entries(dir);

    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string message;
        // The status is 1 when an input is at fault and 2 when the command line is.
        int status;
    } cases[] = {
        {"wrong size",
         {"make", out, dir + "/good.png", dir + "/big.png"},
         dir + "/big.png: 640x480, not 320x200",
         1},
        {"missing",
         {"make", out, dir + "/good.png", dir + "/missing.png"},
         dir + "/missing.png: No such file",
         1},
        {"corrupt",
         {"make", out, dir + "/good.png", dir + "/broken.png"},
         dir + "/broken.png: not a readable PNG",
         1},
        {"not an image", {"make", out, dir + "/text.png"}, "text.png: not a PNG, JPEG or GIF image", 1},
        {"gif among pngs", {"make", out, dir + "/good.png", dir + "/anim.gif"}, "must be the only input", 1},
        {"speed out of range",
         {"make", "--speed", "505", out, dir + "/good.png"},
         "--speed takes a whole number",
         2},
        {"speed not a number",
         {"make", "--speed", "5x", out, dir + "/good.png"},
         "--speed takes a whole number",
         2},
        {"no inputs", {"make", out}, "usage: flitool make", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = run_flitool(c.args);
        EXPECT_EQ(run.exit_status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(file_text(out), precious);
        EXPECT_EQ(directory_entries(dir), before);
    }
}

// Covers three stages at which output can fail: a directory that does not exist, a name already
// taken by a directory, and a write that fails after the file was opened.
TEST(FlitoolMake, FilesThatCannotBeWrittenGiveTheLibraryText) {
    const std::string dir = fixture_temp_dir();
    write_indexed_png(dir + "/good.png", W, H, test_pixels(0), test_palette());
    // Permission bits do not stop root, so the directory simply is not there.
    ProgramRun run = run_flitool({"make", dir + "/no/such/dir/out.fli", dir + "/good.png"});
    expect_fails_cleanly(run, "Can't make file (disk write-protected?)");
    // The system's own reason must stand next to the library text, in the same single line.
    EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
    std::filesystem::create_directory(dir + "/taken.fli");
    run = run_flitool({"make", dir + "/taken.fli", dir + "/good.png"});
    expect_fails_cleanly(run, "taken.fli: is a directory");
    // On Linux /dev/full can be opened for writing, but each write fails with "no space left on
    // device", so this reaches the write error without filling a disk.
    run = run_flitool({"make", "/dev/full", dir + "/good.png"});
    expect_fails_cleanly(run, "Unable to write all of file");
}

}  // namespace

namespace {

// A white disc of `radius` centred on a black picture.
Bytes disc_rgb(int width, int height, int radius) {
    Bytes rgb(static_cast<size_t>(width) * height * 3, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Distances are taken between pixel centres and doubled to stay whole numbers: x + 0.5
            // - width / 2 becomes 2x + 1 - width. At width 640, columns 319 and 320 give -1 and 1,
            // so the disc is symmetric. The radius is doubled as well, hence the 4 in the
            // comparison.
            const int dx = 2 * x + 1 - width, dy = 2 * y + 1 - height;
            if (dx * dx + dy * dy <= 4 * radius * radius)
                std::fill_n(&rgb[(static_cast<size_t>(y) * width + x) * 3], 3, uint8_t{255});
        }
    }
    return rgb;
}

// Width and height in pixels of the bright part of a frame.
std::pair<int, int> bright_extent(const Bytes& rgb) {
    // The box starts inside out so that the first bright pixel sets all four sides. Right and
    // bottom lie one past the last bright pixel: a single one at column 5 gives 6 - 5 = 1. A frame
    // without any gives -320 and -200.
    int left = W, top = H, right = 0, bottom = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // Red alone is enough because the disc is white on black. The threshold of half
            // brightness places the edge in the middle of pixels blended by scaling.
            if (rgb[(static_cast<size_t>(y) * W + x) * 3] < 128) continue;
            left = std::min(left, x), top = std::min(top, y);
            right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
        }
    }
    return {right - left, bottom - top};
}

}  // namespace

TEST(FlitoolMake, FitKeepsARoundPictureRoundOnTheScreen) {
    const std::string dir = fixture_temp_dir();
    // On the 4:3 screen a frame pixel is 1.2 times as tall as wide.
    const struct {
        int width, height, radius;
        const char* aspect;
        // Height over width as seen on the screen. With "crt" the 640x480 disc, 400 pixels across,
        // becomes about 200 x 167 frame pixels, and 167 * 1.2 / 200 is about 1. With "square" both
        // sides shrink alike to about 167, which the screen shows 1.2 times as tall as wide.
        double shown_height_per_width;
    } cases[] = {
        {640, 480, 200, "crt", 1.0},    {400, 400, 180, "crt", 1.0},    {1280, 720, 300, "crt", 1.0},
        {640, 480, 200, "square", 1.2}, {400, 400, 180, "square", 1.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.aspect);
        // Every case reuses these names. The program replaces an existing animation without
        // --force, so the runs do not get in each other's way.
        const std::string png = dir + "/disc.png", fli = dir + "/disc.fli";
        write_rgb_png(png, c.width, c.height, disc_rgb(c.width, c.height, c.radius));
        const ProgramRun run = run_flitool({"make", "--fit", "--pixel-aspect", c.aspect, fli, png});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const auto [width, height] = bright_extent(read_fli_frames(fli, 1).at(0).rgb());
        // The tolerance is one percent of the expected ratio. Scaled sizes are whole pixels, and
        // one row out of 167 already shifts the ratio by 0.6 percent.
        EXPECT_NEAR(height * 1.2 / width, c.shown_height_per_width, 0.01 * c.shown_height_per_width)
            << width << " x " << height << " pixels";
    }
}

TEST(FlitoolMake, GifDelaysSetTheSpeedUnlessItIsGiven) {
    const std::string dir = fixture_temp_dir();
    Bytes table(256 * 3);
    // The colours are arbitrary, since this test compares pixels by index.
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i);
    const struct {
        const char* name;
        std::vector<int> delays_cs;
        std::vector<std::string> options;
        int speed;
        // In the uneven case one frame lasts 13.95 ms, and each delay is rounded to whole frames:
        // 50 / 13.95 = 3.6 gives 4, 100 gives 7 and 200 gives 14.
        std::vector<int> repeats;  // frames each picture is shown for
        std::string note;          // part of the timing note, "" for none
    } cases[] = {
        // 0.20 s is 14.3 speed steps of 13.95 ms: 195.2 ms.
        {"even 0.2 s",
         {20, 20, 20},
         {},
         14,
         {1, 1, 1},
         "frame delays kept at speed 14 (195.2 ms a frame); largest timing error 4.8 ms, 2.4% of a delay; a "
         "pass lasts 0.59 s against the GIF's 0.60 s"},
        // 25 frames a second: 41.8 ms a frame against 40.
        {"25 a second", {4, 4, 4, 4}, {}, 3, {1, 1, 1, 1}, "largest timing error 1.8 ms, 4.6% of a delay"},
        // 69.7 ms against 70 is within a hundredth.
        {"0.07 s", {7, 7}, {}, 5, {1, 1}, ""},
        // Browsers show a delay of 0 as 0.1 s, here 97.6 ms.
        {"no delay", {0, 0}, {}, 7, {1, 1}, "2.4% of a delay"},
        // 55.8, 97.6 and 195.2 ms.
        {"uneven",
         {5, 10, 20},
         {},
         1,
         {4, 7, 14},
         "by showing pictures for 1 to 14 frames; largest timing error 5.8 ms"},
        {"speed given", {5, 10, 20}, {"--speed", "3"}, 3, {1, 1, 1}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GifImageSpec> images;
        for (size_t f = 0; f < c.delays_cs.size(); ++f) {
            // Each picture has the moving block in another place, so the check below can tell
            // which picture a frame repeats.
            images.push_back(gif_image(0, 0, W, H, test_pixels(static_cast<int>(f))));
            images.back().delay_cs = c.delays_cs[f];
        }
        const std::string gif = dir + "/timed.gif", fli = dir + "/timed.fli";
        write_gif_file(gif, W, H, table, 0, images);
        std::vector<std::string> args{"make"};
        // The options must be inserted before the output name, which is the first argument that is
        // not an option.
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {fli, gif});
        const ProgramRun run = run_flitool(args);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const FliHeaderFields header = read_fli_header(fli);
        EXPECT_EQ(header.speed, c.speed);
        // Repeats are stored as frames of their own, so the header must count them: 4 + 7 + 14 =
        // 25 in the uneven case.
        const int frames = std::accumulate(c.repeats.begin(), c.repeats.end(), 0);
        EXPECT_EQ(header.frames, frames);
        if (c.note.empty()) {
            // An empty note means that no timing remark may appear at all, either because the
            // error is negligible or because --speed was given.
            EXPECT_EQ(run.out.find("timing error"), std::string::npos) << run.out;
        } else {
            EXPECT_NE(run.out.find(c.note), std::string::npos) << run.out;
        }
        // Repeated pictures are the same frame again.
        const std::vector<ReadFrame> back = read_fli_frames(fli, frames);
        size_t frame = 0;
        for (size_t picture = 0; picture < c.repeats.size(); ++picture) {
            // The frame index runs on across the pictures and is not reset; r only counts the
            // repeats of the current one.
            for (int r = 0; r < c.repeats[picture]; ++r, ++frame)
                EXPECT_EQ(back.at(frame).pixels, test_pixels(static_cast<int>(picture))) << frame;
        }
    }
}

TEST(FlitoolMake, NeverWritesOverAnInputOrAForgottenOutputName) {
    const std::string dir = fixture_temp_dir();
    for (int f = 1; f <= 2; ++f)
        write_indexed_png(dir + "/f00" + std::to_string(f) + ".png", W, H, test_pixels(f), test_palette());
    const std::string first = dir + "/f001.png", second = dir + "/f002.png";
    const Bytes first_bytes = file_bytes(first), second_bytes = file_bytes(second);
    // A hard link is a second name for the same file, and no path comparison can reveal that.
    // Writing through either link would destroy the second picture while it is still needed as
    // input.
    std::filesystem::create_hard_link(second, dir + "/hard.fli");
    std::filesystem::create_symlink(second, dir + "/soft.fli");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } refused[] = {
        // `flitool make f*.png`: the first picture would be the output.
        {{"make", first, second}, "f001.png: exists and is not an FLI file"},
        {{"make", "--force", dir + "/hard.fli", first, second}, "hard.fli: is the input " + second},
        {{"make", "--force", dir + "/soft.fli", first, second}, "soft.fli: is the input " + second},
        {{"make", "--force", second, first, second}, "f002.png: is an input"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        expect_fails_cleanly(run_flitool(c.args), c.message);
        // Both inputs are compared after every refusal, because an output opened for writing too
        // early would already have been truncated even though the message is right.
        EXPECT_EQ(file_bytes(first), first_bytes);
        EXPECT_EQ(file_bytes(second), second_bytes);
    }
    // --force replaces another file, and an animation is replaced without it.
    const std::string notes = dir + "/notes.txt";
    ASSERT_TRUE(fixture_write_file(notes, Bytes{'n'}));
    // After this run notes.txt holds an animation, so the next run may replace it without --force:
    // the content counts, not the extension. The frame counts 1 and then 2 prove that each run
    // really wrote the file.
    EXPECT_EQ(run_flitool({"make", "--force", notes, first}).exit_status, 0);
    EXPECT_EQ(read_fli_header(notes).frames, 1);
    EXPECT_EQ(run_flitool({"make", notes, first, second}).exit_status, 0);
    EXPECT_EQ(read_fli_header(notes).frames, 2);
}

TEST(FlitoolMake, JpegPhotosAreFrames) {
    const std::string dir = fixture_temp_dir();
    Bytes rgb(W * H * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200, rgb[i + 1] = 100, rgb[i + 2] = 40;
    write_rgb_png(dir + "/photo.png", W, H, rgb);
    const std::string convert =
        "ffmpeg -nostdin -v error -y -i '" + dir + "/photo.png' -q:v 2 '" + dir + "/photo.jpg'";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    const ProgramRun run = run_flitool({"make", dir + "/photo.fli", dir + "/photo.jpg"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const Bytes back = read_fli_frames(dir + "/photo.fli", 1).at(0).rgb();
    // The samples are the first pixel, the start of row 100 and the last pixel. The margin of 8
    // covers JPEG loss as well as the 6-bit levels, which alone turn 200 into 203 and 100 into
    // 101.
    for (size_t i : {size_t{0}, size_t{W * H / 2}, size_t{W * H - 1}}) {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[3 * i + c], rgb[3 * i + c], 8) << i << " " << c;
    }
    const Bytes jpeg = file_bytes(dir + "/photo.jpg");
    // The first 100 bytes keep the JPEG start marker, so the file is recognised as a JPEG and then
    // fails to decode.
    ASSERT_TRUE(fixture_write_file(dir + "/cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + 100)));
    expect_fails_cleanly(run_flitool({"make", dir + "/cut.fli", dir + "/cut.jpg"}),
                         "cut.jpg: not a readable JPEG image");
}

TEST(FlitoolMake, SaysWhatItMadeAndShowsProgressOnlyOnATerminal) {
    const std::string dir = fixture_temp_dir();
    std::vector<std::string> args{"make", dir + "/out.fli"};
    for (int f = 0; f < 3; ++f) {
        args.push_back(dir + "/f" + std::to_string(f) + ".png");
        write_indexed_png(args.back(), W, H, test_pixels(f), test_palette());
    }
    const ProgramRun run = run_flitool(args);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // Here the output is captured and not a terminal, so no progress may appear: stderr is empty
    // and stdout is exactly the summary line. Three frames at the default speed 5 last about 3 *
    // 70 ms, printed as 0.2 s.
    EXPECT_EQ(run.err, "");
    const std::string summary = dir + "/out.fli: 3 frames, 0.2 s a pass, " +
                                std::to_string(std::filesystem::file_size(dir + "/out.fli")) + " bytes\n";
    EXPECT_EQ(run.out, summary);

    // script(1) gives the program a terminal; everything it shows comes back on one stream.
    std::string command = "script -qec \"" + flitool_program();
    // Single quotes keep each argument whole for the shell that script starts inside the
    // double-quoted command.
    for (const std::string& a : args) command += " '" + a + "'";
    command += "\" /dev/null";
    // With -e, script returns the exit status of the program it ran, without which the assertion
    // below would not notice a failure. /dev/null takes the typescript file that script would
    // otherwise write.
    const ProgramRun shown = run_program({"/bin/sh", "-c", command}, {}, dir);
    ASSERT_EQ(shown.exit_status, 0) << shown.err;
    // Only parts of the text are searched for, since progress and summary share the stream and a
    // terminal turns each newline into a carriage return and newline.
    EXPECT_NE(shown.out.find("flitool make: read 1 of 3 frames"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("3 frames, 0.2 s a pass"), std::string::npos) << shown.out;
}

TEST(FlitoolMake, DitherLeavesNoIsolatedSpecksAndStaysCloseToTheSource) {
    const std::string dir = fixture_temp_dir();
    const std::string make_frames =
        "ffmpeg -nostdin -v error -f lavfi -i mandelbrot=size=320x200:rate=10 -frames:v 4 '" + dir +
        "/m%d.png'";
    ASSERT_EQ(std::system(make_frames.c_str()), 0);
    std::vector<std::string> frames;
    std::vector<Picture> sources;
    // ffmpeg numbers the files from 1, so this loop does too.
    for (int f = 1; f <= 4; ++f) {
        frames.push_back(dir + "/m" + std::to_string(f) + ".png");
        Picture picture;
        std::string error;
        ASSERT_TRUE(png_read_picture(frames.back(), &picture, &error)) << error;
        sources.push_back(picture);
    }
    const auto luma = [](const uint8_t* p) { return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000; };
    // Mean squared error against the sources, and pixels that stand out from
    // all eight neighbours by more than a quarter of the range where the
    // source around them is smooth.
    const auto judge = [&](const std::vector<std::string>& options, double* mse, int* specks) {
        std::vector<std::string> args{"make"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(dir + "/out.fli");
        args.insert(args.end(), frames.begin(), frames.end());
        ASSERT_EQ(run_flitool(args).exit_status, 0);
        const std::vector<ReadFrame> back = read_fli_frames(dir + "/out.fli", 4);
        double squared = 0;
        *specks = 0;
        for (size_t f = 0; f < back.size(); ++f) {
            const Bytes shown = back[f].rgb();
            const Bytes& source = sources[f].rgb;
            for (size_t i = 0; i < shown.size(); ++i)
                squared += (shown[i] - source[i]) * (shown[i] - source[i]);
            // The outermost rows and columns are skipped because their pixels lack some of the
            // eight neighbours.
            for (int y = 1; y < H - 1; ++y) {
                for (int x = 1; x < W - 1; ++x) {
                    const int centre = luma(&shown[(static_cast<size_t>(y) * W + x) * 3]);
                    int low = 255, high = 0;
                    bool isolated = true;
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            // y * W + x is summed before dx is added. The sum is at least 1, so
                            // adding -1 in unsigned arithmetic wraps round to the right index.
                            const size_t at = (static_cast<size_t>(y + dy) * W + x + dx) * 3;
                            low = std::min(low, luma(&source[at])), high = std::max(high, luma(&source[at]));
                            // One neighbour within 64 of the centre is enough to clear the pixel;
                            // the centre itself is left out, as it would always match.
                            if ((dx || dy) && std::abs(luma(&shown[at]) - centre) <= 64) isolated = false;
                        }
                    }
                    // The source range covers the whole 3x3 block, centre included. Detail that is
                    // already in the source is therefore not counted as a speck.
                    if (isolated && high - low < 16) ++*specks;
                }
            }
        }
        *mse = squared / (4.0 * W * H * 3);
    };
    double plain_mse = 0, dithered_mse = 0;
    int plain_specks = 0, dithered_specks = 0;
    // Both runs write the same out.fli, so judge() reads each result before the next run replaces
    // it.
    judge({}, &plain_mse, &plain_specks);
    judge({"--dither"}, &dithered_mse, &dithered_specks);
    // The limit of 1 dB below means that dithering may raise the mean squared error by a factor of
    // at most about 1.26.
    EXPECT_EQ(dithered_specks, 0);
    EXPECT_EQ(plain_specks, 0);
    // Dither noise costs at most 1 dB of PSNR here.
    EXPECT_LT(10 * std::log10(dithered_mse / plain_mse), 1.0) << plain_mse << " " << dithered_mse;
}
