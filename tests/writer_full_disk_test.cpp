// SPDX-License-Identifier: MIT
// The writer on a disk that fills up: a file size limit (RLIMIT_FSIZE, with
// SIGXFSZ ignored, so that a write past it falls short instead of killing the
// program) set at every interesting offset, and /dev/full. The step whose
// write crosses the limit reports ERR_WRITE, nothing fails before it, and
// `flitool make` leaves a file the user already had as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "animwrite/create.h"
#include "pcsvc/block_ops.h"
#include "tests/built_programs.h"
#include "tests/hardening_fixture.h"
#include "tests/program_run.h"
#include "tools/media/png_io.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int FRAMES = 3;
// Steps of a writer run: the header, each frame, the ring frame and header.
constexpr int STEPS = FRAMES + 2;

struct WriterOutcome {
    int failed_step;  // STEPS when every step succeeded
    ErrCode result;
};

// With `noisy`, frame 1 is noise that no run-length packing shrinks: it is
// stored whole, in a record longer than one 49,152-byte piece of the file
// layer, so that a write can fail in its second piece.
Screen* filled_screen(int index, bool noisy) {
    Screen* screen = screen_alloc_full();
    const FixtureImage image = hardening_image(index);
    std::memcpy(screen->pixels, image.pixels.data(), image.pixels.size());
    std::memcpy(screen->color_map, image.colors.data(), image.colors.size());
    if (noisy) {
        uint32_t state = 12345;
        for (int32_t i = 0; i < screen->pixel_count; ++i) {
            state = state * 1103515245u + 12345u;
            screen->pixels[i] = static_cast<uint8_t>(state >> 24);
        }
    }
    return screen;
}

WriterOutcome write_animation(const std::string& path, bool noisy) {
    Screen* screens[FRAMES] = {filled_screen(0, noisy), filled_screen(1, false), filled_screen(2, false)};
    Screen* spare = screen_alloc_full();
    WriterOutcome outcome{0, ERR_OK};
    FliHeader header;
    const int16_t created = anim_create(path.c_str(), &header, 4);
    if (created < 0) {
        outcome.result = created;
    } else {
        const auto handle = static_cast<FileHandle>(created);
        for (outcome.failed_step = 1; outcome.failed_step <= FRAMES && outcome.result == ERR_OK;
             ++outcome.failed_step) {
            const int k = outcome.failed_step - 1;
            outcome.result = anim_write_next(handle, &header, screens[k], k > 0 ? screens[k - 1] : nullptr);
        }
        --outcome.failed_step;
        if (outcome.result == ERR_OK) {
            outcome.failed_step = FRAMES + 1;
            outcome.result = anim_finish(handle, &header, screens[FRAMES - 1], spare);
            if (outcome.result == ERR_OK) outcome.failed_step = STEPS;
        }
        file_close(handle);
    }
    for (Screen* screen : screens) screen_free(screen);
    screen_free(spare);
    return outcome;
}

// Runs the writer in a child process whose files may not grow past
// `limit_bytes`.
WriterOutcome write_with_limit(const std::string& path, rlim_t limit_bytes, bool noisy) {
    int channel[2];
    if (pipe(channel) != 0) return {-1, ERR_UNKNOWN};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{limit_bytes, limit_bytes};
        WriterOutcome outcome{-1, ERR_UNKNOWN};
        if (setrlimit(RLIMIT_FSIZE, &limit) == 0) outcome = write_animation(path, noisy);
        const bool sent = write(channel[1], &outcome, sizeof outcome) == static_cast<ssize_t>(sizeof outcome);
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    WriterOutcome outcome{-1, ERR_UNKNOWN};
    if (read(channel[0], &outcome, sizeof outcome) != static_cast<ssize_t>(sizeof outcome))
        outcome = {-1, ERR_UNKNOWN};
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return outcome;
}

class WriterFullDisk : public ::testing::Test {
protected:
    const std::string dir = fixture_temp_dir();
};

class WriterFileLimit : public ::testing::TestWithParam<bool> {
protected:
    const std::string dir = fixture_temp_dir();
};

TEST_P(WriterFileLimit, TheStepThatCrossesTheLimitReportsWriteFailure) {
    const bool noisy = GetParam();
    const std::string reference_path = dir + "/whole.fli";
    ASSERT_EQ(write_with_limit(reference_path, RLIM_INFINITY, noisy).failed_step, STEPS);
    Bytes reference;
    ASSERT_TRUE(fixture_read_file(reference_path, &reference));
    // Where each step's data ends in the finished file: the header, then each
    // record (the last step's is the ring frame).
    std::vector<size_t> step_ends = {128};
    for (const size_t end : fixture_record_ends(reference)) step_ends.push_back(end);
    ASSERT_EQ(step_ends.size(), static_cast<size_t>(STEPS));
    ASSERT_EQ(step_ends.back(), reference.size());

    std::vector<size_t> limits = {0, 1, 127};
    for (const size_t end : step_ends)
        for (const size_t near : {end - 1, end, end + 1}) limits.push_back(near);
    if (noisy) {
        // The first record's second piece.
        ASSERT_GT(step_ends[1] - step_ends[0], static_cast<size_t>(FILE_PIECE_MAX));
        for (const size_t near :
             {FILE_PIECE_MAX - 1, FILE_PIECE_MAX, FILE_PIECE_MAX + 1, FILE_PIECE_MAX + 5000})
            limits.push_back(128 + near);
    }
    for (const size_t limit : limits) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        const std::string path = dir + "/limited.fli";
        const WriterOutcome outcome = write_with_limit(path, limit, noisy);
        int crossing = 0;
        while (crossing < STEPS && step_ends[static_cast<size_t>(crossing)] <= limit) ++crossing;
        EXPECT_EQ(outcome.failed_step, crossing);
        EXPECT_EQ(outcome.result, crossing == STEPS ? ERR_OK : ERR_WRITE);
        Bytes written;
        ASSERT_TRUE(fixture_read_file(path, &written));
        EXPECT_LE(written.size(), std::max(limit, size_t{128}));
        if (crossing == STEPS) {
            EXPECT_EQ(written, reference);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SmallAndPiecewiseRecords, WriterFileLimit, ::testing::Bool());

TEST_F(WriterFullDisk, DeviceWithNoRoomRefusesTheHeader) {
    FliHeader header;
    EXPECT_EQ(anim_create("/dev/full", &header, 1), ERR_WRITE);
}

// A child with a file size limit running `args`. Its standard error comes
// back through a pipe, which no file size limit applies to; its standard
// output is dropped.
ProgramRun run_limited(const std::vector<std::string>& args, rlim_t limit_bytes) {
    ProgramRun run;
    int err_pipe[2];
    if (pipe(err_pipe) != 0) return run;
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd < 0 || dup2(null_fd, 1) < 0 || dup2(err_pipe[1], 2) < 0) _exit(126);
        close(err_pipe[0]);
        const rlimit limit{limit_bytes, limit_bytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        std::vector<std::string> copy = args;
        execv(copy[0].c_str(), c_strings(copy).data());
        _exit(127);
    }
    close(err_pipe[1]);
    char buffer[4096];
    for (ssize_t got; (got = read(err_pipe[0], buffer, sizeof buffer)) > 0;)
        run.err.append(buffer, static_cast<size_t>(got));
    close(err_pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    return run;
}

bool write_png(const std::string& path, int index) {
    const FixtureImage image = hardening_image(index);
    ColorMap palette{};
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(image.colors[i] << 2);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = true;
    {
        PngRowWriter writer(file, FIXTURE_WIDTH, FIXTURE_HEIGHT, PngKind::INDEXED, &palette);
        for (int y = 0; y < FIXTURE_HEIGHT && ok; ++y)
            ok = writer.write_row(image.pixels.data() + y * FIXTURE_WIDTH);
        ok = ok && writer.finish();
    }
    return std::fclose(file) == 0 && ok;
}

TEST_F(WriterFullDisk, MakeOnAFullDiskKeepsTheFileThatWasThere) {
    const std::string work = dir + "/make";
    const std::string inputs_dir = dir + "/inputs";
    fs::create_directories(work);
    fs::create_directories(inputs_dir);
    std::vector<std::string> inputs;
    for (int k = 0; k < FRAMES; ++k) {
        inputs.push_back(inputs_dir + "/frame" + std::to_string(k) + ".png");
        ASSERT_TRUE(write_png(inputs.back(), k));
    }
    const std::string output = work + "/movie.fli";
    const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    std::vector<std::string> args = {flitool_program(), "make", output};
    args.insert(args.end(), inputs.begin(), inputs.end());

    // The whole file, to know how far a limit has to be from its end.
    const ProgramRun whole = run_limited(args, RLIM_INFINITY);
    ASSERT_EQ(whole.exit_status, 0) << whole.err;
    const auto size = static_cast<rlim_t>(fs::file_size(output));
    for (const rlim_t limit : {rlim_t{0}, rlim_t{100}, rlim_t{128}, size / 2, size - 1}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        ASSERT_TRUE(fixture_write_file(output, earlier));
        const ProgramRun run = run_limited(args, limit);
        EXPECT_NE(run.exit_status, 0);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        Bytes kept;
        ASSERT_TRUE(fixture_read_file(output, &kept));
        EXPECT_EQ(kept, earlier);
        // Nothing but the user's file is left in its folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 1);
    }
}

}  // namespace
