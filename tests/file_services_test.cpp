// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "pcsvc/byte_order.h"
#include "pcsvc/file_services_testing.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Bytes that differ from their neighbours and from a shifted copy, so a piece
// landing at the wrong place in the buffer shows.
std::vector<uint8_t> pattern_bytes(size_t n) {
    std::vector<uint8_t> v(n);
    // The second term moves the pattern on by 7 in each new block of 256 bytes, so neighbouring
    // blocks differ: byte 0 is 1, byte 256 is 8, and byte 49152, where a second piece starts, is
    // 65.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 13 + (i >> 8) * 7 + 1);
    return v;
}

// Goes through the standard library instead of the file services, so test input does not depend on
// the code under test. An existing file is cut first, so a shorter rewrite leaves no old tail, and
// the stream closes on return, which puts the bytes in place before the next open.
void write_host_file(const std::string& name, const std::vector<uint8_t>& data) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A missing file reads as an empty vector here, so a comparison with known content also shows that
// the file exists.
std::vector<uint8_t> read_host_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The count includes the descriptor the directory iterator itself holds on /proc/self/fd. That
// extra one is the same in each call, so compare two results and do not rely on one alone.
int open_descriptor_count() {
    int n = 0;
    for (auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

// Copies the log of the latest transfer so that a later one cannot change what a test compares.
// The piece count is capped at FILE_PIECE_LOG_MAX, which keeps the copy inside the array if more
// pieces were counted than it holds.
std::vector<FilePiece> logged_pieces() {
    const FilePieceLog& log = file_last_transfer();
    return std::vector<FilePiece>(log.piece, log.piece + std::min(log.pieces, FILE_PIECE_LOG_MAX));
}

// Gives text such as "0:49152 49152:1 ", so a failed comparison prints readable offsets and sizes.
// Each piece ends in a space, the last one too, and expected literals must carry it.
std::string pieces_text(const std::vector<FilePiece>& pieces) {
    std::string s;
    for (const auto& p : pieces)
        s += std::to_string(p.buffer_offset) + ":" + std::to_string(p.size_bytes) + " ";
    return s;
}

// Each test runs in a fresh empty working directory.
class FileServices : public ::testing::Test {
protected:
    // The old directory has to be saved before the change, as TearDown returns to it. The tests
    // name their files relative to the new directory, so a derived fixture must run this before it
    // creates any.
    void SetUp() override {
        previous_ = fs::current_path();
        dir_ = fixture_temp_dir();
        fs::current_path(dir_);
    }
    void TearDown() override { fs::current_path(previous_); }
    // dir_ has to be an absolute path: some tests change back to it after the current directory
    // has moved elsewhere.
    fs::path previous_, dir_;
};

TEST_F(FileServices, ReadsGoInPiecesAndStopShort) {
    const struct {
        size_t file_bytes;
        int32_t start, count, total;
        // Sizes here are what each piece asks for, not what it got. With 150000 asked of a
        // 100000-byte file, the third piece asks for 49152, gets 1696 and ends the read, so the
        // last 2544 bytes are not asked for. With 49153 asked of 49152, the second piece asks for
        // 1 byte and gets none.
        std::vector<FilePiece> pieces;
    } cases[] = {
        {100000, 0, 100000, 100000, {{0, 49152}, {49152, 49152}, {98304, 1696}}},
        {250, 200, 200, 50, {{0, 200}}},
        {100, 100, 16, 0, {{0, 16}}},
        {100, 0, 0, 0, {}},
        {100, 0, -5, 0, {}},
        {49152, 0, 49152, 49152, {{0, 49152}}},
        {49152, 0, 49153, 49152, {{0, 49152}, {49152, 1}}},
        {100000, 0, 150000, 100000, {{0, 49152}, {49152, 49152}, {98304, 49152}}},
        {100000, 1000, 98304, 98304, {{0, 49152}, {49152, 49152}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("file " + std::to_string(c.file_bytes) + " start " + std::to_string(c.start) +
                     " count " + std::to_string(c.count));
        const std::vector<uint8_t> data = pattern_bytes(c.file_bytes);
        write_host_file("in.bin", data);
        FileHandle h = file_open("in.bin", 0);
        ASSERT_NE(h, 0);
        ASSERT_EQ(file_seek(h, c.start, SEEK_FROM_START), c.start);

        // Larger than the largest count in the table, so bytes written past the requested range
        // land in the filler and show up below instead of corrupting memory.
        std::vector<uint8_t> buffer(160000, 0xEE);
        EXPECT_EQ(file_read(h, buffer.data(), c.count), c.total);
        const auto pieces = logged_pieces();
        // Checked apart from the text below, because logged_pieces caps its copy and could hide
        // surplus pieces.
        EXPECT_EQ(file_last_transfer().pieces, static_cast<int32_t>(c.pieces.size()));
        EXPECT_EQ(pieces_text(pieces), pieces_text(c.pieces));
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.total, data.begin() + c.start));
        // Only the tail after the bytes read is counted, so it does not matter that the pattern
        // itself can contain 0xEE.
        EXPECT_EQ(std::count(buffer.begin() + c.total, buffer.end(), 0xEE),
                  static_cast<ptrdiff_t>(buffer.size()) - c.total);
        EXPECT_EQ(file_tell(h), c.start + c.total);

        // The same read at a position gives the same bytes in the same
        // pieces and leaves the handle where it stood.
        std::vector<uint8_t> at_buffer(160000, 0xEE);
        // No case starts or ends at position 1, so a positioned read that failed to put the handle
        // back would be seen in the file_tell after it.
        ASSERT_EQ(file_seek(h, 1, SEEK_FROM_START), 1);
        EXPECT_EQ(file_read_at(h, c.start, at_buffer.data(), c.count), c.total);
        EXPECT_EQ(pieces_text(logged_pieces()), pieces_text(c.pieces));
        // Compares the whole buffers, so the untouched filler behind the data is covered as well.
        EXPECT_TRUE(at_buffer == buffer);
        EXPECT_EQ(file_tell(h), 1);
        file_close(h);
    }
}

// A pipe that holds less than asked and stays open: the read must stop after
// the short piece instead of asking again.
TEST_F(FileServices, ReadStopsAfterAShortPiece) {
    int low_ends[2];
    ASSERT_EQ(pipe2(low_ends, O_NONBLOCK), 0);
    // Descriptors below 5 do not count as handles, so both pipe ends are duplicated to 5 or above
    // before the low ones are closed. The duplicates share the non-blocking setting, so a mistaken
    // second read would return at once rather than hang the test.
    const int ends[2] = {fcntl(low_ends[0], F_DUPFD_CLOEXEC, 5), fcntl(low_ends[1], F_DUPFD_CLOEXEC, 5)};
    close(low_ends[0]);
    close(low_ends[1]);
    const std::vector<uint8_t> data = pattern_bytes(50);
    ASSERT_EQ(write(ends[1], data.data(), data.size()), 50);

    std::vector<uint8_t> buffer(200, 0xEE);
    EXPECT_EQ(file_read(static_cast<FileHandle>(ends[0]), buffer.data(), 200), 50);
    // One logged piece of 200 shows that the missing 150 bytes were not asked for again.
    EXPECT_EQ(pieces_text(logged_pieces()), "0:200 ");
    EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer.begin()));
    close(ends[0]);
    close(ends[1]);
}

TEST_F(FileServices, WritesGoInPiecesAndNothingForNoBytes) {
    const std::vector<uint8_t> data = pattern_bytes(100000);
    FileHandle h = file_create("out.bin");
    ASSERT_NE(h, 0);
    EXPECT_EQ(file_write(h, data.data(), 100000), 100000);
    // Two full pieces cover 98304 bytes, which leaves 1696 for the third.
    EXPECT_EQ(pieces_text(logged_pieces()), "0:49152 49152:49152 98304:1696 ");

    // A write of nothing makes no host call, and so cannot cut the file at the
    // current position.
    ASSERT_EQ(file_seek(h, 10, SEEK_FROM_START), 10);
    EXPECT_EQ(file_write(h, data.data(), 0), 0);
    EXPECT_EQ(file_last_transfer().pieces, 0);
    // A negative count is treated like zero: nothing is written, no piece is logged and the result
    // is 0, not an error value.
    EXPECT_EQ(file_write(h, data.data(), -1), 0);
    EXPECT_EQ(file_last_transfer().pieces, 0);
    file_close(h);
    // Position 10 was current during the empty writes, so a cut there would leave 10 bytes in
    // place of 100000.
    EXPECT_EQ(read_host_file("out.bin"), data);
}

TEST_F(FileServices, WriteStopsAtAFailedOrShortPiece) {
    const std::vector<uint8_t> data = pattern_bytes(100000);

    // A device that is always full fails the first piece.
    FileHandle full = file_open("/dev/full", 1);
    ASSERT_NE(full, 0);
    EXPECT_EQ(file_write(full, data.data(), 100000), 0);
    // The failed piece is still logged, and the count of one shows that the two pieces after it
    // were not tried.
    EXPECT_EQ(file_last_transfer().pieces, 1);
    file_close(full);

    // A non-blocking pipe takes what fits (64 KB): the second piece is short.
    int low_ends[2];
    ASSERT_EQ(pipe2(low_ends, O_NONBLOCK), 0);
    const int ends[2] = {fcntl(low_ends[0], F_DUPFD_CLOEXEC, 5), fcntl(low_ends[1], F_DUPFD_CLOEXEC, 5)};
    close(low_ends[0]);
    close(low_ends[1]);
    ASSERT_GE(fcntl(ends[1], F_SETPIPE_SZ, 65536), 65536);
    const int capacity = fcntl(ends[1], F_GETPIPE_SZ);
    // The capacity must lie between one and two pieces, or the second piece would not be the short
    // one. At 65536 bytes the first piece takes 49152 and the second gets 16384 of its 49152
    // through, so the third is not attempted.
    ASSERT_GT(capacity, FILE_PIECE_MAX);
    ASSERT_LT(capacity, 2 * FILE_PIECE_MAX);
    EXPECT_EQ(file_write(static_cast<FileHandle>(ends[1]), data.data(), 100000), capacity);
    EXPECT_EQ(pieces_text(logged_pieces()), "0:49152 49152:49152 ");
    close(ends[0]);
    close(ends[1]);
}

// Moves a low descriptor out of the way for one test and puts it back after.
class DescriptorSetAside {
public:
    // The copy is placed at 20 or above, clear of the low numbers the tests work with. If fd was
    // not open, the duplication fails, saved_ is negative and there is nothing to close.
    explicit DescriptorSetAside(int fd) : fd_(fd), saved_(fcntl(fd, F_DUPFD_CLOEXEC, 20)) {
        if (saved_ >= 0) close(fd_);
    }
    // dup2 closes whatever the test left at this number and restores the original there, without
    // the close-on-exec flag the saved copy had. If the number was free at the start, it is freed
    // again, and closing one that is not open merely fails.
    ~DescriptorSetAside() {
        if (saved_ >= 0) {
            dup2(saved_, fd_);
            close(saved_);
        } else {
            close(fd_);
        }
    }
    // A copy would restore and close the same saved descriptor a second time, perhaps after its
    // number had been reused.
    DescriptorSetAside(const DescriptorSetAside&) = delete;
    DescriptorSetAside& operator=(const DescriptorSetAside&) = delete;

private:
    int fd_, saved_;
};

// Reading the descriptor flags changes nothing and fails for a number that is not open, so this
// can probe standard streams too.
bool descriptor_open(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

TEST_F(FileServices, HandlesAreNeverStandardStreams) {
    write_host_file("a.bin", {1, 2, 3});
    FileHandle a = 0, b = 0;
    bool low_ones_free = false;
    {
        // With descriptors 0, 3 and 4 free, the host hands out 0 next.
        DescriptorSetAside in(0), three(3), four(4);
        a = file_open("a.bin", 0);
        b = file_create("b.bin");
        // Has to be recorded inside the block, because the destructors put the original
        // descriptors back at its end. It shows that moving a handle up to 5 or above leaves no
        // low duplicate behind.
        low_ones_free = !descriptor_open(0) && !descriptor_open(3) && !descriptor_open(4);
    }
    EXPECT_GE(a, 5);
    EXPECT_GE(b, 5);
    EXPECT_TRUE(low_ones_free);
    // Uses both handles after the low descriptors are back, so it also shows that restoring those
    // did not disturb them.
    uint8_t byte = 0;
    EXPECT_EQ(file_read(a, &byte, 1), 1);
    EXPECT_EQ(byte, 1);
    EXPECT_EQ(file_write(b, &byte, 1), 1);
    file_close(a);
    file_close(b);
    EXPECT_FALSE(descriptor_open(a));
    EXPECT_FALSE(descriptor_open(b));
}

// Descriptors below 5 are never handed out, so they count as not open: no
// call may wait on, move or close a standard stream.
TEST_F(FileServices, LowDescriptorsAreNotHandles) {
    write_host_file("a.bin", {1, 2, 3, 4});
    // Number 4 is given a real file open for reading and writing. The host would accept these
    // calls on it, so the refusals below must come from the file services themselves.
    DescriptorSetAside four(4);
    const int file_fd = open("a.bin", O_RDWR);
    ASSERT_GE(file_fd, 0);
    ASSERT_EQ(dup2(file_fd, 4), 4);
    // The open may have returned 4 itself, in which case dup2 changed nothing and closing file_fd
    // would close the descriptor under test.
    if (file_fd != 4) close(file_fd);

    uint8_t bytes[4] = {9, 9, 9, 9};
    // These are the two ends of the reserved range 0 to 4.
    for (FileHandle low : {FileHandle{0}, FileHandle{4}}) {
        SCOPED_TRACE(low);
        EXPECT_EQ(file_read(low, bytes, 4), 0);
        EXPECT_EQ(file_last_transfer().pieces, 0);
        EXPECT_EQ(file_write(low, bytes, 4), 0);
        EXPECT_EQ(file_last_transfer().pieces, 0);
        EXPECT_EQ(file_seek(low, 2, SEEK_FROM_START), -1);
        EXPECT_EQ(file_tell(low), -1);
        file_close(low);
    }
    EXPECT_TRUE(descriptor_open(4));
    // The offset is still 0, so neither the transfers nor the seek to 2 reached the descriptor.
    EXPECT_EQ(lseek(4, 0, SEEK_CUR), 0);
    EXPECT_EQ(read_host_file("a.bin"), (std::vector<uint8_t>{1, 2, 3, 4}));

    write_host_file("a.bin", {1});
    FileHandle h = file_open("a.bin", 0);
    ASSERT_NE(h, 0);
    file_close(h);
    // A handle that has been closed is refused in the same way as a reserved number.
    EXPECT_EQ(file_seek(h, 0, SEEK_FROM_START), -1);
}

// Modes 0x40 and 0x0142 behave as 0 and 2, so the higher bits set in them do not affect access,
// while mode 3 is refused. Opening for writing does not create a missing file, and directories and
// empty names give handle 0.
TEST_F(FileServices, OpenHonoursTheAccessMode) {
    write_host_file("a.bin", {7, 8, 9});
    fs::create_directory("sub");
    const struct {
        const char* name;
        uint16_t mode;
        bool opens, reads, writes;
    } cases[] = {
        {"a.bin", 0, true, true, false},         {"a.bin", 1, true, false, true},
        {"a.bin", 2, true, true, true},          {"a.bin", 0x40, true, true, false},
        {"a.bin", 0x0142, true, true, true},     {"a.bin", 3, false, false, false},
        {"missing.bin", 0, false, false, false}, {"missing.bin", 2, false, false, false},
        {"sub", 0, false, false, false},         {"", 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        FileHandle h = file_open(c.name, c.mode);
        EXPECT_EQ(h != 0, c.opens);
        if (h == 0) continue;
        uint8_t byte = 0;
        // A transfer the mode does not allow gives 0, not a negative value. The read comes first,
        // so in read-write mode the write lands on the second byte.
        EXPECT_EQ(file_read(h, &byte, 1), c.reads ? 1 : 0);
        EXPECT_EQ(file_write(h, &byte, 1), c.writes ? 1 : 0);
        file_close(h);
    }
    // Still three bytes after all the opens and writes: opening for writing does not truncate, and
    // the single-byte writes stayed within the file.
    EXPECT_EQ(read_host_file("a.bin").size(), 3u);
}

TEST_F(FileServices, CreateTruncatesAndOpensForReadingAndWriting) {
    write_host_file("a.bin", pattern_bytes(5000));
    FileHandle h = file_create("a.bin");
    ASSERT_NE(h, 0);
    // The end is at 0, so the 5000 old bytes are gone.
    EXPECT_EQ(file_seek(h, 0, SEEK_FROM_END), 0);
    const uint8_t text[] = {'F', 'L', 'I'};
    EXPECT_EQ(file_write(h, text, 3), 3);
    // Reading and writing share one position, which stands at 3 after the write, so it must go
    // back before the text can be read.
    EXPECT_EQ(file_seek(h, 0, SEEK_FROM_START), 0);
    uint8_t back[3] = {};
    EXPECT_EQ(file_read(h, back, 3), 3);
    EXPECT_EQ(std::memcmp(back, text, 3), 0);
    file_close(h);
    EXPECT_EQ(file_create("no_such_dir/a.bin"), 0);
    fs::create_directory("sub");
    EXPECT_EQ(file_create("sub"), 0);
}

TEST_F(FileServices, SeekAndTell) {
    write_host_file("a.bin", pattern_bytes(1000));
    FileHandle h = file_open("a.bin", 0);
    ASSERT_NE(h, 0);
    EXPECT_EQ(file_tell(h), 0);
    // The steps share one handle, and each starts where the one before left it. From 900, going
    // back 2000 fails and the position stays at 900. Seeking to 1050, past the end of the
    // 1000-byte file, is allowed, and the later step of -1050 reaches 0 only if the two failures
    // in between moved nothing.
    const struct {
        int32_t position;
        uint16_t origin;
        int32_t result;  // -1: fails and the position stays
    } steps[] = {
        {10, SEEK_FROM_START, 10},
        {5, SEEK_FROM_CURRENT, 15},
        {-100, SEEK_FROM_END, 900},
        {-2000, SEEK_FROM_CURRENT, -1},
        {50, SEEK_FROM_END, 1050},
        {-1, SEEK_FROM_START, -1},
        {0, 3, -1},
        {-1050, SEEK_FROM_CURRENT, 0},
        {20, 0x0100, 20},  // only the low byte of the origin counts
        {5, 0x0201, 25},
        {0, 0x0103, -1},
        {INT32_MAX, SEEK_FROM_START, INT32_MAX},
    };
    // Carries the position over failed steps, for which the table holds -1 instead of a position.
    int32_t expected = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.position) + " from " + std::to_string(s.origin));
        EXPECT_EQ(file_seek(h, s.position, s.origin), s.result);
        if (s.result >= 0) expected = s.result;
        EXPECT_EQ(file_tell(h), expected);
    }
    // A position that a signed 32-bit result cannot hold is a failure, and
    // the position stays where it was.
    EXPECT_EQ(file_seek(h, 1, SEEK_FROM_CURRENT), -1);
    EXPECT_EQ(file_tell(h), INT32_MAX);
    file_close(h);
    EXPECT_EQ(file_seek(h, 0, SEEK_FROM_START), -1);
    EXPECT_EQ(file_tell(h), -1);
    EXPECT_EQ(file_seek(0xFFFF, 0, SEEK_FROM_START), -1);
}

TEST_F(FileServices, ExistsLeavesNoHandleOpen) {
    write_host_file("a.bin", {1});
    fs::create_directory("sub");
    // Taken after the files are made, so only the file_exists calls can change the count. Each
    // result is covered: a file, a missing name and a directory.
    const int before = open_descriptor_count();
    EXPECT_EQ(file_exists("a.bin"), 1);
    EXPECT_EQ(file_exists("missing"), 0);
    EXPECT_EQ(file_exists("sub"), 0);
    EXPECT_EQ(open_descriptor_count(), before);
}

TEST_F(FileServices, DeleteRenameAndDirectories) {
    write_host_file("a.bin", {1, 2});
    write_host_file("b.bin", {3});
    EXPECT_EQ(file_rename("a.bin", "c.bin"), 1);
    EXPECT_FALSE(fs::exists("a.bin"));
    EXPECT_EQ(read_host_file("c.bin"), (std::vector<uint8_t>{1, 2}));
    // Renaming onto an existing name fails and changes neither file.
    EXPECT_EQ(file_rename("c.bin", "b.bin"), 0);
    EXPECT_EQ(read_host_file("b.bin"), (std::vector<uint8_t>{3}));
    EXPECT_EQ(read_host_file("c.bin"), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(file_rename("missing", "d.bin"), 0);

    EXPECT_EQ(dir_create("sub"), 1);
    EXPECT_EQ(dir_create("sub"), 0);
    EXPECT_EQ(dir_create("no/such/parent"), 0);
    // A directory can be renamed like a file, but file_delete refuses it even when it is empty.
    EXPECT_EQ(file_rename("sub", "sub2"), 1);
    EXPECT_TRUE(fs::is_directory("sub2"));
    EXPECT_EQ(file_delete("sub2"), 0);
    // With a file inside, dir_remove must fail. The file has to be deleted before the same call
    // can succeed.
    write_host_file("sub2/inner", {});
    EXPECT_EQ(dir_remove("sub2"), 0);
    EXPECT_EQ(file_delete("sub2/inner"), 1);
    EXPECT_EQ(dir_remove("sub2"), 1);
    EXPECT_EQ(dir_remove("sub2"), 0);

    EXPECT_EQ(file_delete("c.bin"), 1);
    EXPECT_FALSE(fs::exists("c.bin"));
    EXPECT_EQ(file_delete("c.bin"), 0);

    // A read-only file is not deleted.
    write_host_file("locked.bin", {4});
    // The host decides deletion by the permissions of the directory, not those of the file, so it
    // would allow this one. The refusal therefore has to come from file_delete looking at the
    // file's own write permission.
    fs::permissions("locked.bin", fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(file_delete("locked.bin"), 0);
    EXPECT_EQ(read_host_file("locked.bin"), (std::vector<uint8_t>{4}));
}

// A named pipe that nobody writes to opens at once and reads as empty; the
// open runs in a child process so that a hang shows as a failure.
TEST_F(FileServices, NamedPipeWithoutWriterDoesNotHang) {
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // If the open or the read blocks, the signal ends the child after 5 seconds and the
        // parent's wait returns.
        alarm(5);
        const FileHandle h = file_open("pipe", 0);
        uint8_t byte = 0;
        const bool empty = h != 0 && file_read(h, &byte, 1) == 0;
        // _exit leaves without running the test framework's cleanup in the child. The exit status
        // is the way the result reaches the parent, since a failed expectation here would be
        // recorded in the child's copy alone.
        _exit(empty && file_exists("pipe") == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Needed besides the status check below: a child killed by the alarm has an exit code field of
    // 0, which would look like success.
    EXPECT_TRUE(WIFEXITED(status)) << "the open hung";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Drive C in either letter case stands for the host's file tree and its prefix is dropped, so "c:"
// alone becomes an empty path, which succeeds and stays put. Other prefixes fail without changing
// directory. "C" without a colon is an ordinary name, and no such directory exists here.
TEST_F(FileServices, ChangeDirectoryWithDrivePrefixes) {
    fs::create_directory("sub");
    fs::create_directory("sub/deeper");
    const struct {
        const char* path;
        int16_t result;
        const char* now_in;  // relative to the test directory
    } cases[] = {
        {"", 1, "."},
        {"c:", 1, "."},
        {"C:", 1, "."},
        {"d:", 0, "."},
        {"D:sub", 0, "."},
        {"a:", 0, "."},
        {"1:sub", 0, "."},
        {"missing", 0, "."},
        {"C:missing", 0, "."},
        {"c:sub", 1, "sub"},
        {"sub/deeper", 1, "sub/deeper"},
        {"C", 0, "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Every case starts from the test directory, as the paths are relative and an earlier case
        // may have moved into sub.
        fs::current_path(dir_);
        EXPECT_EQ(dir_change(c.path), c.result);
        // The host reports the current directory with symbolic links resolved, so the expected
        // path is resolved too; this also removes the "." component.
        EXPECT_EQ(fs::current_path(), fs::canonical(dir_ / c.now_in));
    }
}

TEST_F(FileServices, CurrentDirectoryInDosForm) {
    fs::current_path("/usr/bin");  // short enough whatever the temporary directory is
    char output[100];
    std::memset(output, 0x7E, sizeof output);
    ASSERT_EQ(dir_current(output), 1);
    const std::string host = fs::current_path().string();
    const std::string expected = "C:\\" + host.substr(1);
    EXPECT_STREQ(output, expected.c_str());
    // The filler after the terminating NUL must be intact, so the call writes no more than the
    // text needs.
    EXPECT_EQ(std::count(output + expected.size() + 1, output + sizeof output, 0x7E),
              static_cast<ptrdiff_t>(sizeof output - expected.size() - 1));

    fs::current_path("/");
    ASSERT_EQ(dir_current(output), 1);
    EXPECT_STREQ(output, "C:\\");
}

TEST_F(FileServices, CurrentDirectoryLongerThanDosCanSayFails) {
    // The directory text (without the leading '/') may be up to 63 characters.
    const size_t base = fs::current_path().string().size() - 1;
    // At least one character must remain for the shorter name after the separator. This also keeps
    // the unsigned subtractions below from wrapping.
    if (base + 2 > 63) GTEST_SKIP() << "temporary directory path too long";
    // The base, one separator and the name add up to exactly 63. With a base of 20 the name gets
    // 42 characters, and the one below gets 43 for a total of 64.
    const std::string fits(63 - base - 1, 'f');
    const std::string too_long(64 - base - 1, 'g');
    fs::create_directory(fits);
    fs::create_directory(too_long);

    char output[100];
    fs::current_path(dir_ / fits);
    ASSERT_EQ(dir_current(output), 1);
    // Three characters for the drive prefix and the 63 allowed after it.
    EXPECT_EQ(std::strlen(output), 3u + 63u);

    std::memset(output, 0x7E, sizeof output);
    fs::current_path(dir_ / too_long);
    EXPECT_EQ(dir_current(output), 0);
    // A failed call leaves the caller's buffer wholly untouched, without even a terminating NUL.
    EXPECT_EQ(std::count(output, output + sizeof output, 0x7E), static_cast<ptrdiff_t>(sizeof output));
}

class FindFiles : public FileServices {
protected:
    void SetUp() override {
        // Must come first, since it enters the fresh directory in which the relative names below
        // are created.
        FileServices::SetUp();
        write_host_file("demo.fli", pattern_bytes(300));
        write_host_file("TUNE.VOC", pattern_bytes(5));
        write_host_file("readme", {});
        write_host_file(".hidden", {1});
        write_host_file("a_very_long_name.txt", {1});
        write_host_file("ro.txt", {1, 2});
        fs::permissions("ro.txt", fs::perms::owner_read | fs::perms::group_read);
        fs::create_directory("sub");
        write_host_file("sub/inner.txt", {1});
    }

    // Runs one search to its end and collects the names. The search and its transfer area are
    // shared state, so each name is copied into the set before find_next replaces it. A name may
    // have at most 12 characters, 8 + 1 + 3, and a repeated one fails the test.
    static std::set<std::string> all_found(const char* pattern, uint16_t mask) {
        std::set<std::string> names;
        for (int16_t more = find_first(pattern, mask); more == 1; more = find_next()) {
            const char* name = reinterpret_cast<const char*>(dta_get() + 30);
            EXPECT_LE(std::strlen(name), 12u);
            EXPECT_TRUE(names.insert(name).second) << "found twice: " << name;
        }
        return names;
    }
};

TEST_F(FindFiles, WildcardsAndAttributeMask) {
    using Names = std::set<std::string>;
    // What a search with mask 0 sees: no directories, no hidden file, and not
    // a_very_long_name.txt, which does not fit the 8.3 form. Mask bits add entries to this set and
    // do not replace it.
    const Names plain = {"demo.fli", "TUNE.VOC", "readme", "ro.txt"};
    Names with_dirs = plain;
    with_dirs.insert({".", "..", "sub"});
    Names with_hidden = plain;
    with_hidden.insert(".hidden");
    const struct {
        const char* pattern;
        uint16_t mask;
        Names found;
    } cases[] = {
        {"*.*", 0, plain},
        {"*", 0, plain},
        {"*.*", 0x10, with_dirs},
        {"*.*", 0x02, with_hidden},
        {"*.fli", 0, {"demo.fli"}},
        {"*.FLI", 0, {"demo.fli"}},
        {"tune.???", 0, {"TUNE.VOC"}},
        {"??????", 0, {"readme", "ro.txt"}},
        {"?e*", 0, {"demo.fli", "readme"}},
        {"?????", 0, {}},
        {"*e*", 0, {"demo.fli", "TUNE.VOC", "readme"}},
        {"r*d*e", 0, {"readme"}},
        {"sub", 0, {}},
        {"sub", 0x10, {"sub"}},
        {"sub/*.*", 0, {"inner.txt"}},
        {"./sub/inner.txt", 0, {"inner.txt"}},
        {"C:*.voc", 0, {"TUNE.VOC"}},
        {"c:sub/*", 0, {"inner.txt"}},
        {"D:*.*", 0, {}},
        {"missing/*.*", 0, {}},
        {"sub/", 0, {}},
        {"a_very_long_name.txt", 0, {}},
        {"", 0, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(all_found(c.pattern, c.mask), c.found) << c.pattern << " mask " << c.mask;
    }
    // The last search above found nothing, and continuing it gives 0 as well.
    EXPECT_EQ(find_next(), 0);
}

TEST_F(FindFiles, TransferAreaLayout) {
    struct tm when {};
    when.tm_year = 2023 - 1900;
    when.tm_mon = 4;
    when.tm_mday = 17;
    when.tm_hour = 13;
    when.tm_min = 45;
    when.tm_sec = 39;
    // Lets the C library work out whether daylight saving time applies, so that the local hour
    // stays 13 in whatever zone the test runs.
    when.tm_isdst = -1;
    const time_t stamp = mktime(&when);
    const timeval times[2] = {{stamp, 0}, {stamp, 0}};
    ASSERT_EQ(utimes("demo.fli", times), 0);
    // Earlier than 1980, where the packed year starts, so the expected stamp is the first one
    // possible: 1980-01-01 with time 0.
    when.tm_year = 1975 - 1900;
    const time_t old_stamp = mktime(&when);
    const timeval old_times[2] = {{old_stamp, 0}, {old_stamp, 0}};
    ASSERT_EQ(utimes("readme", old_times), 0);
    // Later than 2107, the last year that seven bits counted from 1980 can hold, so the expected
    // stamp is the last one possible.
    when.tm_year = 2150 - 1900;
    const time_t late_stamp = mktime(&when);
    const timeval late_times[2] = {{late_stamp, 0}, {late_stamp, 0}};
    ASSERT_EQ(utimes("TUNE.VOC", late_times), 0);
    ASSERT_EQ(utimes("sub", times), 0);

    auto u16 = [](const uint8_t* p) { return uint32_t{le_u16(p)}; };
    auto u32 = [](const uint8_t* p) { return le_u32(p); };
    // Seconds are stored in units of two, so 39 becomes 19 and the odd second is lost. The packed
    // value is 26624 + 1440 + 19 = 28083.
    const uint32_t time_2023 = 13u << 11 | 45u << 5 | 19u;
    // The year counts from 1980, so 2023 gives 43. Months count from 1 here but from 0 in tm_mon,
    // so May is 5 here and 4 above.
    const uint32_t date_2023 = 43u << 9 | 5u << 5 | 17u;
    const uint32_t date_1980 = 0u << 9 | 1u << 5 | 1u;
    // The last moment the packed fields can hold: 2107-12-31 23:59:58.
    const uint32_t time_last = 23u << 11 | 59u << 5 | 29u;
    const uint32_t date_last = 127u << 9 | 12u << 5 | 31u;
    // A value of ~0u marks a field that is not checked, such as the time of a file whose stamp was
    // not set. In the attributes, files carry 0x20, with 0x01 added when read-only and 0x02 when
    // hidden; the directory has 0x10 alone.
    const struct {
        const char* pattern;
        uint8_t attributes;
        uint32_t time, date, size;
    } cases[] = {
        {"demo.fli", 0x20, time_2023, date_2023, 300}, {"readme", 0x20, 0, date_1980, 0},
        {"TUNE.VOC", 0x20, time_last, date_last, 5},   {"ro.txt", 0x21, ~0u, ~0u, 2},
        {"sub", 0x10, time_2023, date_2023, ~0u},      {".hidden", 0x22, ~0u, ~0u, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        uint8_t* dta = dta_get();
        // The area is 43 bytes: the name field starts at 30 and has 13, enough for 12 characters
        // and a NUL. The filler exposes any checked byte the search does not write.
        std::memset(dta, 0x7E, 43);
        // The mask includes 0x10 and 0x02, without which "sub" and ".hidden" would not be found.
        ASSERT_EQ(find_first(c.pattern, 0x16), 1);
        EXPECT_EQ(dta, dta_get());
        EXPECT_EQ(dta[21], c.attributes);
        if (c.time != ~0u) {
            EXPECT_EQ(u16(dta + 22), c.time);
        }
        if (c.date != ~0u) {
            EXPECT_EQ(u16(dta + 24), c.date);
        }
        if (c.size != ~0u) {
            EXPECT_EQ(u32(dta + 26), c.size);
        }
        EXPECT_STREQ(reinterpret_cast<const char*>(dta + 30), c.pattern);
        // The name field is NUL-padded to its end.
        for (size_t i = 30 + std::strlen(c.pattern); i < 43; ++i) EXPECT_EQ(dta[i], 0) << i;
        // The pattern is a full name without wildcards, so there is no second match.
        EXPECT_EQ(find_next(), 0);
    }
}

}  // namespace
