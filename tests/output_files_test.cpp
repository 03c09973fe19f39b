// SPDX-License-Identifier: MIT
// The output layer on its own: a replaced file changes only on commit and
// never through a link it was not asked to follow, keeps its owner and mode;
// a folder of frames changes as one set; litter a killed run left is swept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/media_fixture.h"
#include "tools/outputs/frame_set_output.h"
#include "tools/outputs/replacing_output.h"
#include "tools/outputs/temporary_names.h"

namespace {

namespace fs = std::filesystem;

// Drives the output classes against real files, links, modes and locks, mostly in fresh temporary
// folders. The tests plant a state, write through an output object, and then compare contents and
// folder listings, which also show any temporary file left behind. Letting an output go out of
// scope without commit() stands for a run that gave up. The small helpers here plant and read that
// state for the tests below; an ASSERT inside one ends only the helper.
void write_text(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// A short write counts as failure too, not just -1.
bool put(int fd, const std::string& text) {
    return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. If stat fails the
// test is marked failed and the result is 0.
mode_t mode_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Sets a file's times `seconds` into the past, as if a run long gone had left it.
void age(const std::string& path, int seconds) {
    const timespec then[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
    // Without AT_SYMLINK_NOFOLLOW a link's target would be aged and the link itself stay young, so
    // the sweep test would no longer show that an old link is spared.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), then, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(ReplacingOutput, TheTargetChangesOnlyOnCommitAndKeepsItsMode) {
    const std::string dir = fixture_temp_dir();
    const std::string target = dir + "/out.bin";
    write_text(target, "old");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    {
        // Never committed: leaving this block must discard the new text and its temporary file,
        // which the two checks after the block confirm.
        ReplacingOutput output(target);
        ASSERT_TRUE(output.ready()) << output.error();
        ASSERT_TRUE(put(output.fd(), "new"));
        // The new text is already written at this point, yet a reader of the target still sees the
        // old one.
        EXPECT_EQ(file_text(target), "old");
    }
    EXPECT_EQ(file_text(target), "old");
    EXPECT_EQ(directory_entries(dir), std::vector<std::string>{"out.bin"});
    {
        // This time the text goes through stream(). It may still sit in the stdio buffer when
        // commit() is called, so commit() has to flush it before the target is replaced.
        ReplacingOutput output(target);
        std::fputs("new", output.stream());
        ASSERT_TRUE(output.commit()) << output.error();
    }
    EXPECT_EQ(file_text(target), "new");
    // 0640 was set on the old file, so the replacement must have taken it over.
    EXPECT_EQ(mode_of(target), 0640u);
    EXPECT_EQ(directory_entries(dir), std::vector<std::string>{"out.bin"});
}

TEST(ReplacingOutput, AReplacedFileKeepsItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to someone else";
    const std::string dir = fixture_temp_dir();
    const std::string target = dir + "/theirs.bin";
    write_text(target, "old");
    // Any ids other than root's own would do. A file newly made by this run would belong to user
    // 0, so finding 4321 shows that the owner was carried over.
    ASSERT_EQ(chown(target.c_str(), 4321, 8765), 0);
    ReplacingOutput output(target);
    ASSERT_TRUE(put(output.fd(), "new"));
    ASSERT_TRUE(output.commit()) << output.error();
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 8765u);
}

TEST(ReplacingOutput, ALinkIsFollowedOnlyWhenTheUserNamedIt) {
    struct Case {
        LinkAtOutput links;
        bool target_replaced;
    };
    // With REPLACE_TARGET the link stays and outside.txt receives the text; with REPLACE_LINK a
    // regular file takes the link's place and outside.txt is untouched.
    for (const Case& c :
         {Case{LinkAtOutput::REPLACE_TARGET, true}, Case{LinkAtOutput::REPLACE_LINK, false}}) {
        const std::string dir = fixture_temp_dir();
        write_text(dir + "/outside.txt", "theirs");
        // The link is relative and resolves beside itself, to the outside.txt written above.
        ASSERT_EQ(symlink("outside.txt", (dir + "/out.bin").c_str()), 0);
        ReplacingOutput output(dir + "/out.bin", c.links);
        ASSERT_TRUE(output.ready()) << output.error();
        ASSERT_TRUE(put(output.fd(), "ours"));
        ASSERT_TRUE(output.commit()) << output.error();
        EXPECT_EQ(file_text(dir + "/outside.txt"), c.target_replaced ? "ours" : "theirs");
        EXPECT_EQ(fs::is_symlink(dir + "/out.bin"), c.target_replaced);
        // Holds in both cases, read through the link in the first and from the new file in the
        // second.
        EXPECT_EQ(file_text(dir + "/out.bin"), "ours");
        EXPECT_EQ(directory_entries(dir), (std::vector<std::string>{"out.bin", "outside.txt"}));
    }
}

TEST(ReplacingOutput, DevicesAreWrittenInPlaceAndMissingFoldersRefused) {
    ReplacingOutput device("/dev/null");
    ASSERT_TRUE(device.ready());
    EXPECT_TRUE(put(device.fd(), "x"));
    EXPECT_TRUE(device.commit());
    struct stat after {};
    ASSERT_EQ(stat("/dev/null", &after), 0);
    // Had commit() put a regular file in place of the device, this would no longer be a character
    // device.
    EXPECT_TRUE(S_ISCHR(after.st_mode));

    ReplacingOutput full("/dev/full");
    ASSERT_TRUE(full.ready());
    // fputs only fills the stdio buffer, so the error of a full device comes up when the text is
    // flushed. commit() must report it rather than succeed.
    std::fputs("x", full.stream());
    EXPECT_FALSE(full.commit());
    EXPECT_NE(full.error().find("/dev/full: No space left on device"), std::string::npos) << full.error();

    const std::string dir = fixture_temp_dir();
    // The refusal has to show in ready(), before anything is written. A FrameSetOutput differs
    // here: it creates a missing folder on commit.
    ReplacingOutput missing(dir + "/no/such/folder/out.fli");
    EXPECT_FALSE(missing.ready());
    EXPECT_NE(missing.error().find("out.fli"), std::string::npos);
    ReplacingOutput folder(dir);
    EXPECT_FALSE(folder.ready());
}

// Tells FrameSetOutput which names belong to the set. Old files that match are removed when a new
// set is committed; others, such as notes.txt, stay.
bool is_frame(const std::string& name) {
    return name.starts_with("frame_");
}

// Writes frames named frame_1 ... frame_N holding `text`, committing or not.
// Such frames are of no kind the rule knows, so the set is forced.
bool write_set(const std::string& folder, int frames, const std::string& text, bool commit) {
    // With `commit` false the set is destroyed uncommitted on return, and the result is still true
    // if all frames were written. False means the set was not ready, a write failed or the commit
    // failed.
    FrameSetOutput set(folder, is_frame, {}, OutputKind::PNG, true);
    if (!set.ready()) return false;
    for (int i = 1; i <= frames; ++i) {
        std::string error;
        const auto write = [&](std::FILE* file, std::string*) { return std::fputs(text.c_str(), file) >= 0; };
        if (!set.write_file("frame_" + std::to_string(i), write, &error)) return false;
    }
    return !commit || set.commit();
}

// A link is reported as the word "link" and not followed, so a planted link cannot pass for a
// regular file with the same text.
std::map<std::string, std::string> folder_contents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : directory_entries(folder)) {
        contents[name] = fs::is_symlink(folder + "/" + name) ? "link" : file_text(folder + "/" + name);
    }
    return contents;
}

TEST(FrameSetOutput, TheFolderHoldsTheOldSetUntilCommitAndThenOnlyTheNewOne) {
    // What the folder holds before, and what must be there after a new set
    // of two frames: members of the old set go, other files stay.
    struct Case {
        const char* what;
        std::map<std::string, std::string> before;  // "link" plants a link to ../outside.txt
        std::map<std::string, std::string> after;
    };
    const std::map<std::string, std::string> NEW_SET = {{"frame_1", "new"}, {"frame_2", "new"}};
    const std::vector<Case> cases = {
        {"missing folder", {}, NEW_SET},
        {"old set with more frames and a planted link",
         {{"frame_1", "link"}, {"frame_2", "old"}, {"frame_3", "old"}},
         NEW_SET},
        {"a file of the user's beside the old set",
         {{"frame_1", "link"}, {"frame_3", "old"}, {"notes.txt", "mine"}},
         {{"frame_1", "new"}, {"frame_2", "new"}, {"notes.txt", "mine"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = fixture_temp_dir();
        write_text(dir + "/outside.txt", "theirs");
        const std::string folder = dir + "/frames";
        // An empty `before` means that the folder does not exist, not that it exists and is empty.
        if (!c.before.empty()) {
            ASSERT_TRUE(fs::create_directory(folder));
        }
        for (const auto& [name, text] : c.before) {
            if (text == "link") {
                // Resolves from inside the folder to the outside.txt next to it. Opening frame_1
                // for writing in place would overwrite that file, which the check for "theirs"
                // would catch.
                ASSERT_EQ(symlink("../outside.txt", (folder + "/" + name).c_str()), 0);
            } else {
                write_text(folder + "/" + name, text);
            }
        }
        // First an abandoned set: the folder must be as it was, or still be absent, and the parent
        // must hold no temporary entry.
        ASSERT_TRUE(write_set(folder, 2, "new", false));
        if (c.before.empty()) {
            EXPECT_FALSE(fs::exists(folder));
        } else {
            EXPECT_EQ(folder_contents(folder), c.before);
        }
        EXPECT_EQ(directory_entries(dir),
                  (c.before.empty() ? std::vector<std::string>{"outside.txt"}
                                    : std::vector<std::string>{"frames", "outside.txt"}));

        // The same set, committed. It has two frames, so an old frame_3 must disappear.
        ASSERT_TRUE(write_set(folder, 2, "new", true));
        EXPECT_EQ(folder_contents(folder), c.after);
        EXPECT_EQ(file_text(dir + "/outside.txt"), "theirs");
        EXPECT_EQ(directory_entries(dir), (std::vector<std::string>{"frames", "outside.txt"}));
    }
}

TEST(FrameSetOutput, AReplacedFolderKeepsItsModeAndALinkToItIsFollowed) {
    const std::string dir = fixture_temp_dir();
    ASSERT_TRUE(fs::create_directory(dir + "/real"));
    ASSERT_EQ(chmod((dir + "/real").c_str(), 0750), 0);
    ASSERT_EQ(symlink("real", (dir + "/frames").c_str()), 0);
    ASSERT_TRUE(write_set(dir + "/frames", 1, "new", true));
    // The link itself must survive, with the new frame and the old mode found in the folder it
    // points to.
    EXPECT_TRUE(fs::is_symlink(dir + "/frames"));
    EXPECT_EQ(folder_contents(dir + "/real"), (std::map<std::string, std::string>{{"frame_1", "new"}}));
    EXPECT_EQ(mode_of(dir + "/real"), 0750u);
}

TEST(FrameSetOutput, TheFolderWeStandInKeepsItsPlace) {
    // A shell standing in the folder must not find itself in a removed one.
    const std::string dir = fixture_temp_dir();
    const std::string folder = dir + "/here";
    ASSERT_TRUE(fs::create_directory(folder));
    struct stat before {
    }, after{};
    ASSERT_EQ(stat(folder.c_str(), &before), 0);
    const fs::path started_in = fs::current_path();
    fs::current_path(folder);
    const bool written = write_set(".", 2, "new", true);
    // Goes back before the first ASSERT that follows, since a failed one returns from the test and
    // would leave later tests running in this folder.
    fs::current_path(started_in);
    ASSERT_TRUE(written);
    ASSERT_EQ(stat(folder.c_str(), &after), 0);
    // The same inode number shows that the folder was filled in place, not swapped for a new one
    // of the same name.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(directory_entries(folder), (std::vector<std::string>{"frame_1", "frame_2"}));
}

TEST(TemporaryNames, OnlyOurOwnStaleUnheldEntriesAreSwept) {
    const std::string dir = fixture_temp_dir();
    const std::string old_file = temporary_name_for(dir + "/a.gif");
    // Never aged below, so its youth is the only thing that spares it.
    const std::string young_file = temporary_name_for(dir + "/b.gif");
    const std::string held_file = temporary_name_for(dir + "/c.gif");
    const std::string old_folder = temporary_name_for(dir + "/frames");
    const std::string lookalike = dir + "/.d.gif.flitool-12345";  // five letters: not ours
    const std::string link = temporary_name_for(dir + "/e.gif");
    for (const std::string& path : {old_file, young_file, held_file, lookalike}) write_text(path, "x");
    ASSERT_TRUE(fs::create_directory(old_folder));
    write_text(old_folder + "/frame_1", "x");
    write_text(dir + "/target.txt", "kept");
    ASSERT_EQ(symlink("target.txt", link.c_str()), 0);
    // Ageing comes after all the writing, because adding frame_1 to the folder renews the folder's
    // modification time. The five extra seconds put the entries clearly past the limit.
    for (const std::string& path : {old_file, held_file, old_folder, lookalike, link}) {
        age(path, STALE_TEMPORARY_SECONDS + 5);
    }
    const int held = open(held_file.c_str(), O_RDONLY);
    // A flock belongs to the open file, not to the process, so another open of this file meets the
    // lock even within this same process.
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    sweep_stale_temporaries(dir);
    // Closing releases the lock, so it has to wait until the sweep is over.
    close(held);
    const std::vector<std::string> left = directory_entries(dir);
    const auto present = [&](const std::string& path) {
        return std::find(left.begin(), left.end(), fs::path(path).filename()) != left.end();
    };
    EXPECT_FALSE(present(old_file));
    EXPECT_FALSE(present(old_folder));
    EXPECT_TRUE(present(young_file));
    EXPECT_TRUE(present(held_file));
    EXPECT_TRUE(present(lookalike));
    // Its name is ours and it is old, but a link is left alone, and so is the file it points to.
    EXPECT_TRUE(present(link));
    EXPECT_EQ(file_text(dir + "/target.txt"), "kept");
    EXPECT_TRUE(is_temporary_name(fs::path(old_file).filename()));
    // Six letters at the end but no leading dot. The lookalike above has the dot and one letter
    // too few.
    EXPECT_FALSE(is_temporary_name("a.gif.flitool-ABCDEF"));
}

}  // namespace
