// SPDX-License-Identifier: MIT
// flitool make --fit on a GIF "bomb": a 4,096 x 4,096 screen of 400
// one-pixel images, about 9 kB of file. Work has to follow what the images
// hold, not screen size times image count. Prints the wall time and peak
// memory of the real program and fails when either passes its bound.
//
//     build/bench/gif_bomb_bench [SECONDS_BOUND [MEGABYTES_BOUND]]
#include <gif_lib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// POSIX leaves this for the program to declare; posix_spawn needs it to hand the child the same
// environment.
extern char** environ;

namespace {

constexpr int SIDE = 4096;
// One screen is 4,096 x 4,096 = 16,777,216 pixels, so touching all of it for each of the 400
// images would mean about 6.7 billion pixel visits for 400 drawn pixels.
constexpr int IMAGES = 400;

bool write_bomb(const std::string& path) {
    int code = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &code);
    if (gif == nullptr) return false;
    GifColorType colors[2] = {{0, 0, 0}, {255, 255, 255}};
    ColorMapObject* table = GifMakeMapObject(2, colors);
    // giflib copies the colour table into the file's state, so it can be freed right after the
    // call.
    bool ok = EGifPutScreenDesc(gif, SIDE, SIDE, 1, 0, table) != GIF_ERROR;
    GifFreeMapObject(table);
    uint32_t state = 1;
    for (int i = 0; i < IMAGES && ok; ++i) {
        // A fixed seed and unsigned wraparound put the pixels in the same places on every run.
        state = state * 1103515245u + 12345u;
        // The shifts clear the top bits, so the casts stay non-negative and both remainders lie in
        // 0 to 4095, inside the screen. The first state, 1103527590, gives x = 1662 and y = 2026.
        const int x = static_cast<int>(state >> 8) % SIDE, y = static_cast<int>(state >> 4) % SIDE;
        GifPixelType pixel = 1;
        ok = EGifPutImageDesc(gif, x, y, 1, 1, false, nullptr) != GIF_ERROR &&
             EGifPutLine(gif, &pixel, 1) != GIF_ERROR;
    }
    // Closing stands before ok so that it also runs after a failed write; it releases gif.
    return EGifCloseFile(gif, &code) != GIF_ERROR && ok;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds_bound = argc > 1 ? std::atof(argv[1]) : 10.0;
    const double megabytes_bound = argc > 2 ? std::atof(argv[2]) : 400.0;
    std::string dir = (std::filesystem::temp_directory_path() / "gif-bomb-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so dir then holds the real name.
    if (mkdtemp(dir.data()) == nullptr) return 2;
    const std::string gif = dir + "/bomb.gif", fli = dir + "/bomb.fli";
    if (!write_bomb(gif)) return 2;

    std::string program = TRELK_BIN_DIR "/tools/flitool", make = "make", fit = "--fit";
    std::string out = fli, in = gif;
    char* args[] = {program.data(), make.data(), fit.data(), out.data(), in.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    // If the spawn fails, this -1 does not read as a normal exit, so the run counts as failed.
    int status = -1;
    rusage usage{};
    // wait4 also fills in this child's own resource usage, from which the peak memory comes.
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args, environ) == 0) wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double megabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    // The size has to be read before the directory is removed.
    const auto gif_bytes = std::filesystem::file_size(gif);
    std::filesystem::remove_all(dir);

    std::printf("flitool make --fit, %d x %d screen, %d one-pixel images (%ju bytes of GIF):\n", SIDE, SIDE,
                IMAGES, static_cast<uintmax_t>(gif_bytes));
    std::printf("  %.2f s (bound %.1f s), peak memory %.0f MB (bound %.0f MB), exit %d\n", seconds,
                seconds_bound, megabytes, megabytes_bound, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    const bool within = WIFEXITED(status) && WEXITSTATUS(status) == 0 && seconds <= seconds_bound &&
                        megabytes <= megabytes_bound;
    if (!within) std::printf("  FAILED: over its bound\n");
    return within ? 0 : 1;
}
