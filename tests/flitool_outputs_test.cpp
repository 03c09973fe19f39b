// SPDX-License-Identifier: MIT
// What flitool's outputs do under hostile conditions, on the real binary:
// links planted at the names it writes, a file-size limit, standard output on
// a full device, kills at random moments during a folder export, and the
// messages that say which file a failure is about.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/built_programs.h"
#include "tests/fli_fixture.h"
#include "tests/media_fixture.h"
#include "tests/outputs_fixture.h"
#include "voc/voc_format.h"
#include "voc/voc_write.h"

namespace {

namespace fs = std::filesystem;

// ASSERT_TRUE in a void helper returns only from the helper: a failed write marks the test as
// failed, but the calling test still goes on to its next line.
void write_text(const std::string& path, const std::string& text) {
    ASSERT_TRUE(fixture_write_file(path, FixtureBytes(text.begin(), text.end()))) << path;
}

using FolderContents = std::map<std::string, Bytes>;

// The files a user sees in a folder: our hidden temporaries are not among them.
FolderContents folder_contents(const std::string& folder) {
    FolderContents contents;
    // A folder that does not exist gives an empty map, not an error, so a run that lost its folder
    // compares unequal to both the old set and the new one and is counted as a mix.
    if (!fs::exists(folder)) return contents;
    for (const std::string& name : directory_entries(folder)) {
        // The map is keyed by name and holds whole contents, so == between two snapshots compares
        // names and bytes together, whatever order the directory lists them in. A name is left out
        // if the marker stands anywhere in it.
        if (name.find(".flitool-") == std::string::npos) contents[name] = file_bytes(folder + "/" + name);
    }
    return contents;
}

using FlitoolOutputs = OutputsTest;

// Each case builds the folder afresh, plants one link at a name the command is about to write, and
// then checks three things: the file behind the link kept its text, the name is no longer a link,
// and no temporaries stayed behind.
TEST_F(FlitoolOutputs, APlantedLinkIsReplacedAndWhatItNamesIsNeverWritten) {
    struct Case {
        const char* what;
        std::string link;  // planted before the run
        std::vector<std::string> args;
    };
    const std::string out = dir_ + "/out";
    const std::vector<Case> cases = {
        {"a frame of a new export into an existing folder", out + "/frame_0001.png", {"export", fli_, out}},
        {"a frame beside a file of the user's", out + "/frame_0002.png", {"export", fli_, out}},
        {"the demo's voice", out + "/demo.voc", {"demo", out}},
        {"the demo's animation", out + "/demo.fli", {"demo", out}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out);
        fs::create_directory(out);
        write_text(dir_ + "/outside.txt", "theirs");
        // The description doubles as the switch: only a case whose text contains "user's" gets
        // notes.txt, so rewording that description would quietly change what the case tests.
        if (std::string(c.what).find("user's") != std::string::npos) write_text(out + "/notes.txt", "mine");
        // A relative link target is resolved from the folder the link is in, so "../outside.txt"
        // seen from out is the outside.txt written just above in dir_.
        ASSERT_EQ(symlink("../outside.txt", c.link.c_str()), 0);
        const ProgramRun run = run_flitool(c.args);
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(file_text(dir_ + "/outside.txt"), "theirs");
        // is_symlink looks at the name itself, while file_size on the next line follows links.
        // Without this check a surviving link would pass the size test with the 6 bytes of
        // "theirs".
        EXPECT_FALSE(fs::is_symlink(c.link));
        EXPECT_GT(fs::file_size(c.link), 0u);
        EXPECT_EQ(count_temporaries(dir_), 0);
    }
}

// Every case must fail in the same way: exit status 1, one line with the system's text for EFBIG,
// and the earlier output untouched. SIGXFSZ, sent when a write passes the limit, ends a process by
// default, so a normal exit with status 1 also shows that the program outlives that signal.
TEST_F(FlitoolOutputs, AFileSizeLimitEndsWithTheHostsReasonAndLeavesWhatWasThere) {
    // Limits in blocks of 1,024 bytes, each below what the output needs.
    struct Case {
        const char* what;
        int limit_kb;
        std::vector<std::string> args;
        std::string output;  // holds "old" before the run and after it
    };
    const std::string frames = dir_ + "/frames";
    // This export runs without a limit because its frames are needed twice: as input to the make
    // case and as the existing folder that the last case tries to export into.
    ASSERT_EQ(run_flitool({"export", fli_, frames}).exit_status, 0);
    const FolderContents frames_before = folder_contents(frames);
    const std::vector<Case> cases = {
        {"export to a GIF", 64, {"export", "--force", fli_, dir_ + "/o.gif"}, dir_ + "/o.gif"},
        {"export with a contact sheet",
         16,
         {"export", "--force", fli_, "--sheet", dir_ + "/s.png"},
         dir_ + "/s.png"},
        {"voc to a WAV", 64, {"voc", "--force", voc_, dir_ + "/o.wav"}, dir_ + "/o.wav"},
        {"make from PNG frames",
         16,
         {"make", "--force", dir_ + "/o.fli", frames + "/frame_0001.png", frames + "/frame_0002.png"},
         dir_ + "/o.fli"},
        {"demo into a folder", 64, {"demo", "--force", dir_ + "/demo_again"}, dir_ + "/demo_again/demo.fli"},
        {"export of frames into a folder", 8, {"export", fli_, frames}, ""},
    };
    // The folder has to exist before the loop, since the old demo.fli is written into it before
    // the program runs.
    fs::create_directory(dir_ + "/demo_again");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case that exports into the frames folder names no single output file; for it the
        // comparison of the whole folder below is the check.
        if (!c.output.empty()) write_text(c.output, "old");
        std::string line =
            "ulimit -f " + std::to_string(c.limit_kb) + "; exec " + shell_word(flitool_program());
        // The limit is set in the shell and inherited across exec, which also makes the exit
        // status the program's own. Each argument is quoted separately so that a path stays one
        // word.
        for (const std::string& arg : c.args) line += " " + shell_word(arg);
        const ProgramRun run = shell(line);
        EXPECT_EQ(run.exit_status, 1) << run.err;
        EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
        // Counting newlines pins the report to a single line; a second message about the same
        // failure, say from a later cleanup step, would make the count 2.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        if (!c.output.empty()) {
            EXPECT_EQ(file_text(c.output), "old");
        }
        // Checked after every case and not just the last, because make reads these frames and must
        // leave them alone too.
        EXPECT_EQ(folder_contents(frames), frames_before);
        EXPECT_EQ(count_temporaries(dir_), 0);
    }
}

// Every write to /dev/full fails with ENOSPC. If output is buffered, a short text such as --help
// meets that error only when it is flushed, so these commands pass only if the program notices a
// failure at that late point as well.
TEST_F(FlitoolOutputs, StandardOutputOnAFullDeviceIsAFailureWithAMessage) {
    const std::vector<std::vector<std::string>> commands = {
        {"info", fli_},          {"info", "--json", fli_}, {"dump", fli_}, {"voc", voc_},
        {"voc", "--json", voc_}, {"demo", dir_ + "/more"}, {"--help"},
    };
    for (const std::vector<std::string>& args : commands) {
        std::string line = "exec " + shell_word(flitool_program());
        for (const std::string& arg : args) line += " " + shell_word(arg);
        SCOPED_TRACE(line);
        // Only standard output is redirected, so the message on standard error still reaches
        // run.err.
        const ProgramRun run = shell(line + " > /dev/full");
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_NE(run.err.find("can't write standard output: No space left on device"), std::string::npos)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST_F(FlitoolOutputs, MessagesNameTheCommandAndTheUsersFile) {
    const std::string text = dir_ + "/x.fli";
    write_text(text, "not an animation");
    for (const char* command : {"info", "dump"}) {
        const ProgramRun run = run_flitool({command, text});
        EXPECT_EQ(run.exit_status, 1);
        // The whole of standard error is compared, newline included, so an extra line or a missing
        // command name fails as surely as a wrong reason.
        EXPECT_EQ(run.err, std::string("flitool ") + command + ": " + text + ": Not correct type of file\n");
    }

    // Repeats nested eight deep around a short sound play for ages: the
    // listing says so in days, the JSON keeps the number, the WAV is refused
    // under the name the user gave, and --max-seconds bounds it.
    VocBytes bomb = voc_file_header();
    // The sound is 100 samples at 8,000 a second, or 0.0125 s. Eight nested levels of about 65,535
    // plays each multiply to roughly 3.4e38 plays, near 4e36 s: well above the 1e30 tested below
    // and far beyond what 64-bit integers can count.
    for (int i = 0; i < 8; ++i) voc_put_repeat(bomb, 0xFFFE);
    voc_put_sound(bomb, voc_time_constant_for(8000), VOC_CODEC_PCM8, std::vector<uint8_t>(100, 0x90));
    // Each repeat opened above needs its own end, so this count must match the one in the first
    // loop.
    for (int i = 0; i < 8; ++i) voc_put_repeat_end(bomb);
    const std::string bomb_path = dir_ + "/bomb.voc";
    ASSERT_TRUE(fixture_write_file(bomb_path, bomb));
    const ProgramRun listing = run_flitool({"voc", bomb_path});
    EXPECT_EQ(listing.exit_status, 0) << listing.err;
    EXPECT_NE(listing.out.find("plays more than "), std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find(" days (repeats played out"), std::string::npos) << listing.out;
    const ProgramRun json = run_flitool({"voc", "--json", bomb_path});
    // rfind takes the last "seconds" in the JSON, so earlier ones do not matter. The 11 added
    // below is the length of the searched text, quotes, colon and space included, which puts stod
    // at the first digit.
    const size_t total = json.out.rfind("\"seconds\": ");
    ASSERT_NE(total, std::string::npos) << json.out;
    EXPECT_GT(std::stod(json.out.substr(total + 11)), 1e30) << json.out;
    const std::string wav = dir_ + "/bomb.wav";
    const ProgramRun refused = run_flitool({"voc", bomb_path, wav});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.err, "flitool voc: " + wav + ": the sound is too long for a WAV file\n");
    const ProgramRun bounded = run_flitool({"voc", bomb_path, wav, "--max-seconds", "2"});
    EXPECT_EQ(bounded.exit_status, 0) << bounded.err;
    // 44 bytes of header, then 2 seconds of 8,000 samples at 2 bytes each: 32,044 bytes. The 8-bit
    // source is therefore written as 16-bit samples, and the bound cuts exactly at 2 s.
    EXPECT_EQ(fs::file_size(wav), 44u + 2u * 8000u * 2u);

    // An input that never ends is refused on its header at once.
    const ProgramRun zero = run_flitool({"voc", "/dev/zero"});
    EXPECT_EQ(zero.exit_status, 1);
    EXPECT_EQ(zero.err, "flitool voc: /dev/zero: not a Creative Voice File (header check failed)\n");

    // An export bounded to fewer frames than the file has.
    const ProgramRun few = run_flitool({"export", fli_, dir_ + "/few", "--max-frames", "3"});
    EXPECT_EQ(few.exit_status, 0) << few.err;
    EXPECT_EQ(directory_entries(dir_ + "/few"),
              (std::vector<std::string>{"frame_0001.png", "frame_0002.png", "frame_0003.png"}));

    // A demo that fails takes away the folders it made, and only those.
    const ProgramRun demo =
        shell("ulimit -f 8; exec " + shell_word(flitool_program()) + " demo " + shell_word(dir_ + "/a/b/c"));
    EXPECT_EQ(demo.exit_status, 1);
    // None of a, b and c existed before the run, so a missing top folder shows that all three
    // levels were removed. The demo folder checked next was there earlier and has to survive.
    EXPECT_FALSE(fs::exists(dir_ + "/a"));
    EXPECT_TRUE(fs::exists(dir_ + "/demo/demo.fli"));
}

// Each command runs twice, once with standard error on a terminal and once captured. The note must
// appear in the first run and standard error must be empty in the second, so scripts that collect
// errors see nothing from a successful run.
TEST_F(FlitoolOutputs, ALongWriteFirstSaysHowMuchIsComingOnATerminal) {
    // 1,000 empty records: a tiny file that exports as 1,000 frames.
    const std::vector<FixtureBytes> records(1000, fixture_frame({}));
    const std::string many = dir_ + "/many.fli";
    ASSERT_TRUE(fixture_write_file(many, fixture_file(1000, 5, records)));
    VocBytes long_voc = voc_file_header();
    // One second of sound repeated about 65,535 times lasts some 18 hours, so the 7,000 s bound is
    // what sets the length. The note's figure follows: 7,000 x 8,000 samples x 2 bytes =
    // 112,000,000 bytes, or 112.0 MB.
    voc_put_repeat(long_voc, 0xFFFE);
    voc_put_sound(long_voc, voc_time_constant_for(8000), VOC_CODEC_PCM8, std::vector<uint8_t>(8000, 0x90));
    voc_put_repeat_end(long_voc);
    const std::string voc = dir_ + "/long.voc";
    ASSERT_TRUE(fixture_write_file(voc, long_voc));
    struct Case {
        std::vector<std::string> args;
        std::string note;
    };
    const std::vector<Case> cases = {
        {{"export", many, dir_ + "/many.gif"}, "writing 1000 frames, up to "},
        {{"voc", voc, dir_ + "/long.wav", "--max-seconds", "7000"}, "writing 112.0 MB (7000.0 s of sound)"},
    };
    for (const Case& c : cases) {
        std::string line = shell_word(flitool_program());
        for (const std::string& arg : c.args) line += " " + shell_word(arg);
        SCOPED_TRACE(line);
        // Through script(1) standard error is a terminal; through a file it is not.
        const ProgramRun terminal = shell("script -qec \"" + line + "\" /dev/null");
        EXPECT_EQ(terminal.exit_status, 0) << terminal.out;
        EXPECT_NE(terminal.out.find(c.note), std::string::npos) << terminal.out;
        const ProgramRun piped = run_flitool(c.args);
        EXPECT_EQ(piped.exit_status, 0) << piped.err;
        EXPECT_EQ(piped.err, "");
    }
}

// Sets every temporary entry under `dir` a few minutes into the past, as if
// the killed runs were long gone.
void age_temporaries(const std::string& dir) {
    // The tests call this just before the run whose sweep they check, so that leftovers from kills
    // made seconds ago count as old.
    const time_t then = time(nullptr) - 300;
    const timespec times[2] = {{then, 0}, {then, 0}};
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        // Only the entry's own name is tested: a file inside a hidden folder keeps its time unless
        // its name carries the marker too, and the user's files are never touched.
        if (entry.path().filename().string().find(".flitool-") == std::string::npos) continue;
        // AT_SYMLINK_NOFOLLOW sets the time of a link itself, not of the file it points to.
        utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}

// Each kill adds one to exactly one of old_set, new_set and mixes as long as the two sets differ.
// left_total sums the temporaries each kill added, and most_left is the largest number from a
// single kill.
struct KillTally {
    int kills = 0, old_set = 0, new_set = 0, mixes = 0, most_left = 0, left_total = 0;
};

// Sends `signal` to `flitool export` of the demo into a folder holding the
// short animation's set (plus `extra` files of the user's) at moments spread over a
// whole run.
KillTally kill_exports(const std::string& dir, const std::string& short_fli, const std::string& fli,
                       const FolderContents& extra, int kills, int signal = SIGKILL) {
    const std::string folder = dir + "/frames", reference = dir + "/reference";
    // EXPECT is used throughout this function because the ASSERT macros return without a value,
    // which a function returning a tally can't do.
    EXPECT_EQ(run_flitool({"export", fli, reference}).exit_status, 0);
    // Puts the folder back to the old set before each run. It clears only the folder itself, so
    // temporaries that a kill left beside it are not removed by remove_all.
    const auto reset = [&] {
        fs::remove_all(folder);
        EXPECT_EQ(run_flitool({"export", short_fli, folder}).exit_status, 0);
        for (const auto& [name, bytes] : extra) fixture_write_file(folder + "/" + name, bytes);
    };
    reset();
    // The old set is read after the extra files were written and already holds them. The reference
    // folder never gets them, so they are added to the new set by hand; otherwise every finished
    // run beside a user's file would count as a mix.
    FolderContents old_set = folder_contents(folder), new_set = folder_contents(reference);
    new_set.insert(extra.begin(), extra.end());
    // The timed run replaces an existing old set, just as the killed runs do, so its length is a
    // fair scale for choosing the moments.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run_flitool({"export", fli, folder}).exit_status, 0);
    const double run_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    KillTally tally;
    // Half the kills anywhere in a run, half around its end, where the set
    // takes its place.
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> anywhere(0.0, run_seconds),
        near_end(0.8 * run_seconds, 1.3 * run_seconds);
    for (int k = 0; k < kills; ++k) {
        reset();
        // Counted after reset, since reset runs an export of its own, and before the spawn, so the
        // difference below belongs to this one kill.
        const int left_before = count_temporaries(dir);
        const pid_t pid = spawn_flitool({"export", fli, folder});
        EXPECT_GT(pid, 0);
        std::this_thread::sleep_for(
            std::chrono::duration<double>(k % 2 == 0 ? anywhere(random) : near_end(random)));
        // A run that has already ended stays a zombie until waitpid, so its pid can't have passed
        // to another process and a late signal does no harm.
        kill(pid, signal);
        int status = 0;
        // kill only sends the signal. Waiting here makes sure the process is gone before the
        // folder is read; otherwise it could still be changing files during the comparison.
        waitpid(pid, &status, 0);
        // A run the signal came too late for ends by itself, having written its set.
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal) ||
                    (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << status;
        ++tally.kills;
        const FolderContents now = folder_contents(folder);
        tally.old_set += now == old_set;
        tally.new_set += now == new_set;
        tally.mixes += now != old_set && now != new_set;
        const int left = count_temporaries(dir) - left_before;
        tally.left_total += left;
        tally.most_left = std::max(tally.most_left, left);
    }
    return tally;
}

// SIGKILL can't be caught, so no cleanup code runs in the killed process. The set must be whole at
// every instant, and what is left over has to be removed by a later run.
TEST_F(FlitoolOutputs, KillsLeaveTheOldSetOrTheNewOneAndTheNextRunSweepsTheLitter) {
    constexpr int KILLS = 20;
    const KillTally tally = kill_exports(dir_, short_fli_, fli_, {}, KILLS);
    std::cout << "folder export killed " << tally.kills << " times: old set " << tally.old_set << ", new set "
              << tally.new_set << ", mixed " << tally.mixes << "; temporary entries left " << tally.left_total
              << " in all, at most " << tally.most_left << " by one kill\n";
    EXPECT_EQ(tally.mixes, 0);
    EXPECT_EQ(tally.old_set + tally.new_set, KILLS);
    // A killed run leaves at most its one hidden folder beside the target.
    EXPECT_LE(tally.most_left, 1);

    // The order matters: age the leftovers, run one more export to sweep them, then count.
    age_temporaries(dir_);
    ASSERT_EQ(run_flitool({"export", fli_, dir_ + "/frames"}).exit_status, 0);
    EXPECT_EQ(count_temporaries(dir_), 0);
}

// The same kills with a file of the user's in the folder. Here the user's file and the number of
// leftovers are asserted, while mixes are only printed.
TEST_F(FlitoolOutputs, KillsBesideAUsersFileKeepItAndLeaveOneHiddenFolderAtMost) {
    constexpr int KILLS = 10;
    const FolderContents notes = {{"notes.txt", Bytes{'m', 'i', 'n', 'e'}}};
    const KillTally tally = kill_exports(dir_, short_fli_, fli_, notes, KILLS);
    std::cout << "export beside a user's file killed " << tally.kills << " times: old set " << tally.old_set
              << ", new set " << tally.new_set << ", mixed " << tally.mixes << "; temporary entries left "
              << tally.left_total << "\n";
    EXPECT_EQ(file_bytes(dir_ + "/frames/notes.txt"), notes.at("notes.txt"));
    EXPECT_LE(tally.most_left, 1);
    age_temporaries(dir_);
    ASSERT_EQ(run_flitool({"export", fli_, dir_ + "/frames"}).exit_status, 0);
    EXPECT_EQ(count_temporaries(dir_), 0);
}

// SIGINT and SIGTERM can be caught, so more is asked than after SIGKILL: no mixes even beside a
// user's file, and no temporaries at all. kill_exports accepts only death by the sent signal or
// exit status 0, so a run that cleans up and then exits with a code such as 130 would fail.
TEST_F(FlitoolOutputs, InterruptsLeaveTheOldSetOrTheNewOneAndNothingElse) {
    constexpr int KILLS = 10;
    const FolderContents notes = {{"notes.txt", Bytes{'m', 'i', 'n', 'e'}}};
    for (const int signal : {SIGINT, SIGTERM}) {
        for (const FolderContents& extra : {FolderContents{}, notes}) {
            SCOPED_TRACE(std::string(signal == SIGINT ? "SIGINT" : "SIGTERM") +
                         (extra.empty() ? "" : ", beside a user's file"));
            const KillTally tally = kill_exports(dir_, short_fli_, fli_, extra, KILLS, signal);
            std::cout << "folder export interrupted " << tally.kills << " times: old set " << tally.old_set
                      << ", new set " << tally.new_set << ", mixed " << tally.mixes
                      << "; temporary entries left " << tally.left_total << "\n";
            EXPECT_EQ(tally.mixes, 0);
            EXPECT_EQ(tally.old_set + tally.new_set, KILLS);
            EXPECT_EQ(tally.left_total, 0);
        }
    }
}

TEST_F(FlitoolOutputs, AKilledGifExportLeavesTheOldFileOrTheNewOne) {
    constexpr int KILLS = 10;
    const std::string gif = dir_ + "/o.gif", reference = dir_ + "/reference.gif";
    const auto started = std::chrono::steady_clock::now();
    // One run serves two purposes: its duration scales the kill moments and its bytes are the
    // expected new file. That relies on two exports of the same input being byte for byte the
    // same.
    ASSERT_EQ(run_flitool({"export", fli_, reference}).exit_status, 0);
    const double run_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const Bytes old_bytes{'o', 'l', 'd'}, new_bytes = file_bytes(reference);
    std::mt19937 random(2026);
    // Moments reach 20 percent past the measured time, so about one draw in six falls after the
    // expected end and finished runs are covered as well.
    std::uniform_real_distribution<double> moment(0.0, 1.2 * run_seconds);
    int old_file = 0, new_file = 0, most_left = 0;
    for (int k = 0; k < KILLS; ++k) {
        write_text(gif, "old");
        const int left_before = count_temporaries(dir_);
        const pid_t pid = spawn_flitool({"export", "--force", fli_, gif});
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
        kill(pid, SIGKILL);
        // The exit status is not needed, because the file's bytes decide the outcome; the wait
        // still has to come before the file is read.
        waitpid(pid, nullptr, 0);
        const Bytes now = file_bytes(gif);
        old_file += now == old_bytes;
        new_file += now == new_bytes;
        most_left = std::max(most_left, count_temporaries(dir_) - left_before);
    }
    std::cout << "GIF export killed " << KILLS << " times: old file " << old_file << ", new file " << new_file
              << "; at most " << most_left << " temporary file left by one kill\n";
    // The old and new bytes differ, so each kill can add to only one counter. A sum below KILLS
    // means that some kill left a partial file.
    EXPECT_EQ(old_file + new_file, KILLS);
    EXPECT_LE(most_left, 1);
    age_temporaries(dir_);
    ASSERT_EQ(run_flitool({"export", "--force", fli_, gif}).exit_status, 0);
    EXPECT_EQ(count_temporaries(dir_), 0);
}

}  // namespace
