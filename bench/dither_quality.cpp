// SPDX-License-Identifier: MIT
// flitool make's colour mapping beside ffmpeg's palettegen + paletteuse (its
// default dither), on ffmpeg's mandelbrot and testsrc2 sources: PSNR against
// the source over all frames, specks (isolated pixels far from all their
// neighbours where the source is smooth) and the FLI file's size.
//
//   build/bench/dither_quality [FRAMES]
//
// Needs ffmpeg on the PATH; the built flitool is run from the build folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/media/png_io.h"

namespace {

// Scores two ways of reducing the same ffmpeg-generated frames to a palette and prints one table
// row per source and mapping. For each source, main has ffmpeg write the original PNG frames and
// its own mapped copies, then has flitool make an FLI and export it back to PNG, once plain and
// once with --dither. read_frames() loads each set and score() compares it with the originals,
// frame by frame and byte by byte. The steps hand their results on as files in a temporary folder,
// so their order matters.
constexpr int W = 320, H = 200;

struct Score {
    double psnr_db = 0;
    long specks = 0;
};

// Goes through the shell, which main relies on for quoting and for expanding src*.png. True only
// when the command exits with 0.
bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The pattern serves as the format string, so it must hold exactly one int conversion; numbering
// starts at 1. A missing or wrongly sized frame ends the program, so score() can index both sets
// alike.
std::vector<Picture> read_frames(const std::string& pattern, int frames) {
    std::vector<Picture> pictures;
    for (int f = 1; f <= frames; ++f) {
        char name[512];
        std::snprintf(name, sizeof name, pattern.c_str(), f);
        Picture picture;
        std::string error;
        if (!png_read_picture(name, &picture, &error) || picture.width != W || picture.height != H) {
            std::fprintf(stderr, "%s\n", error.empty() ? name : error.c_str());
            std::exit(1);
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

int luma(const uint8_t* p) {
    // The weights add up to 1000, so the result stays within 0 to 255.
    return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
}

// A speck differs from every neighbour by more than a quarter of the range,
// where the source around it varies by less than a sixteenth.
long count_specks(const Picture& source, const Picture& shown) {
    long specks = 0;
    // The outermost pixels are left out because the test reads all eight neighbours.
    for (int y = 1; y < H - 1; ++y) {
        for (int x = 1; x < W - 1; ++x) {
            const int centre = luma(&shown.rgb[(static_cast<size_t>(y) * W + x) * 3]);
            int low = 255, high = 0;
            bool isolated = true;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const size_t at = (static_cast<size_t>(y + dy) * W + x + dx) * 3;
                    const int s = luma(&source.rgb[at]);
                    low = std::min(low, s), high = std::max(high, s);
                    // The centre is skipped here, as its difference of 0 from itself would rule
                    // out each speck, but it does count in the source's range. With a shown centre
                    // of 200, neighbours of 120 to 130 differ by at least 70 and leave it
                    // isolated; one neighbour at 136 differs by exactly 64 and clears it.
                    if ((dx != 0 || dy != 0) && std::abs(luma(&shown.rgb[at]) - centre) <= 64)
                        isolated = false;
                }
            }
            // Contrast already in the source is not blamed on the mapping: source values from 118
            // to 130 span 12 and count, while a span of 16 does not.
            if (isolated && high - low < 16) ++specks;
        }
    }
    return specks;
}

Score score(const std::vector<Picture>& source, const std::vector<Picture>& shown) {
    double squared = 0;
    Score result;
    for (size_t f = 0; f < source.size(); ++f) {
        for (size_t i = 0; i < source[f].rgb.size(); ++i) {
            const double d = static_cast<double>(source[f].rgb[i]) - static_cast<double>(shown[f].rgb[i]);
            squared += d * d;
        }
        result.specks += count_specks(source[f], shown[f]);
    }
    // The error is averaged over the colour bytes of all frames before the logarithm, so this is
    // not a mean of per-frame PSNRs. If each byte were off by 5, the mean square would be 25 and
    // the result about 34.2 dB.
    const double mse = squared / (static_cast<double>(source.size()) * W * H * 3);
    result.psnr_db = 10 * std::log10(255.0 * 255.0 / mse);
    return result;
}

long file_size(const std::string& path) {
    struct stat s {};
    return stat(path.c_str(), &s) == 0 ? static_cast<long>(s.st_size) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 30;
    const std::string flitool = std::string(TRELK_BIN_DIR) + "/tools/flitool";
    std::string dir = (std::filesystem::temp_directory_path() / "trelk-dither-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so dir cannot be const.
    if (mkdtemp(dir.data()) == nullptr) return 1;
    std::printf("%-10s %-28s %9s %8s %11s\n", "source", "mapping", "PSNR dB", "specks", "FLI bytes");
    for (const char* source : {"mandelbrot", "testsrc2"}) {
        const std::string here = dir + "/" + source;
        std::filesystem::create_directories(here);
        // The size has to agree with W and H, or read_frames() rejects the frames.
        const std::string input = "-f lavfi -i " + std::string(source) + "=size=320x200:rate=10";
        // The split is needed because palettegen uses up its input: one copy yields the palette,
        // the other is mapped with it.
        if (!run("ffmpeg -nostdin -y " + input + " -frames:v " + std::to_string(frames) + " '" + here +
                 "/src%03d.png'") ||
            !run("ffmpeg -nostdin -y -i '" + here +
                 "/src%03d.png' -vf 'split[a][b];[a]palettegen[p];[b][p]paletteuse' '" + here +
                 "/ff%03d.png'")) {
            std::fprintf(stderr, "ffmpeg failed\n");
            return 1;
        }
        const std::vector<Picture> originals = read_frames(here + "/src%03d.png", frames);
        const Score theirs = score(originals, read_frames(here + "/ff%03d.png", frames));
        std::printf("%-10s %-28s %9.2f %8ld %11s\n", source, "ffmpeg palettegen+paletteuse", theirs.psnr_db,
                    theirs.specks, "-");
        for (const char* option : {"", "--dither"}) {
            const std::string fli = here + "/ours" + option + ".fli", out = here + "/ours" + option;
            // The quotes close before src*.png so that the shell expands it; the zero-padded
            // numbers sort in frame order up to 999.
            if (!run(flitool + " make " + option + " '" + fli + "' '" + here + "'/src*.png") ||
                !run(flitool + " export '" + fli + "' '" + out + "'")) {
                std::fprintf(stderr, "flitool failed\n");
                return 1;
            }
            const Score ours = score(originals, read_frames(out + "/frame_%04d.png", frames));
            // An empty option has a zero first character, which selects the plain label.
            std::printf("%-10s %-28s %9.2f %8ld %11ld\n", source,
                        *option ? "flitool make --dither" : "flitool make", ours.psnr_db, ours.specks,
                        file_size(fli));
        }
    }
    std::filesystem::remove_all(dir);
    return 0;
}
