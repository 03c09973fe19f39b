// SPDX-License-Identifier: MIT
// What flitool's writers never do to a user's files, on the real binaries:
// replace an input by any name or link, delete an input standing in the
// output folder, leave a mix of two frame sets, fail on a long name, replace
// a file of another kind without --force, write one kind under another's
// name, or leave a temporary entry when interrupted.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/built_programs.h"
#include "tests/fli_fixture.h"
#include "tests/media_fixture.h"
#include "tests/outputs_fixture.h"
#include "tools/media/jpeg_io.h"
#include "tools/media/png_io.h"

namespace {

namespace fs = std::filesystem;

// Every entry under `dir` with a hash of its bytes (0 for a folder), short
// enough to read in a failure.
std::map<std::string, size_t> tree_contents(const std::string& dir) {
    // The map is sorted by name, so comparing two results with == compares which entries there are
    // and what they hold, whatever order the folder was read in. The tests take one before a run
    // and one after it to show that nothing changed.
    std::map<std::string, size_t> contents;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        // Names are relative to `dir`, so a file that moves between subfolders shows as one name
        // gone and another come.
        const std::string name = fs::relative(entry.path(), dir).string();
        // Only regular files are read, and is_regular_file() follows a symbolic link, so a link to
        // a file goes in with its target's bytes. A folder has no bytes to read and is recorded by
        // its name alone.
        const Bytes bytes = entry.is_regular_file() ? file_bytes(entry.path().string()) : Bytes{};
        contents[name] = std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    return contents;
}

// The bundled demo, and an animation of four frames.
class SafeOutputs : public OutputsTest {
protected:
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // without the copy. An older file at `to` is overwritten, so the same path can be set up more
    // than once.
    void copy(const std::string& from, const std::string& to) {
        ASSERT_TRUE(fs::copy_file(from, to, fs::copy_options::overwrite_existing)) << to;
    }
};

// Each input is offered as the output twice: under its own path, and through a link. Comparing
// path strings would catch only the first kind. A symbolic link can be resolved, but a hard link
// is an equal second name of the same file, so there only the file's identity can tell.
TEST_F(SafeOutputs, AVideoExportNeverReplacesTheAnimationOrTheVoice) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string kept;     // the input that must stay as it was
        // The wording depends on the name: the input's own path gives "is an input", another name
        // for it gives "is the input" with the path it was read from, so the user learns which
        // file the link leads to.
        std::string message;  // after "flitool export: "
    };
    const std::string anim_mp4 = dir_ + "/anim.mp4", link_mkv = dir_ + "/link.mkv", v_mp4 = dir_ + "/v.mp4",
                      hard_webm = dir_ + "/hard.webm";
    // The copy holds FLI data under a video's name, so one path can be both a readable input and a
    // valid video output.
    copy(fli_, anim_mp4);
    ASSERT_EQ(symlink(fli_.c_str(), link_mkv.c_str()), 0);
    copy(voc_, v_mp4);
    // A hard link works only within one file system; the voice and its second name are both under
    // the test's folder.
    ASSERT_EQ(link(voc_.c_str(), hard_webm.c_str()), 0);
    const std::vector<Case> cases = {
        {"an animation named as the output",
         {"export", anim_mp4, anim_mp4},
         anim_mp4,
         anim_mp4 + ": is an input; give the output another name"},
        {"a link to the animation",
         {"export", fli_, link_mkv},
         fli_,
         link_mkv + ": is the input " + fli_ + "; give the output another name"},
        {"the voice named as the output",
         {"export", fli_, "--voice", v_mp4, v_mp4},
         v_mp4,
         v_mp4 + ": is an input; give the output another name"},
        {"a hard link to the voice",
         {"export", fli_, "--voice", voc_, hard_webm},
         voc_,
         hard_webm + ": is the input " + voc_ + "; give the output another name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read afresh for each case, because the cases keep different files.
        const Bytes before = file_bytes(c.kept);
        const ProgramRun run = run_flitool(c.args);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.err, "flitool export: " + c.message + "\n");
        EXPECT_EQ(file_bytes(c.kept), before);
        EXPECT_EQ(count_temporaries(dir_), 0);
    }
    // The byte checks above read through the link and would pass even if a copy had taken its
    // place. This shows that the link itself still stands.
    EXPECT_TRUE(fs::is_symlink(link_mkv));
}

TEST_F(SafeOutputs, AFolderExportKeepsAnInputThatStandsInTheFolder) {
    const std::string out = dir_ + "/out";
    struct Case {
        const char* what;
        std::string input_name;  // in `out`, a copy of the demo
        std::string user_file;   // also in `out` when not empty
        int status;
    };
    const std::vector<Case> cases = {
        {"alone, named as a frame the set does not have", "frame_0099.png", "", 0},
        {"beside a file of the user's", "frame_0099.png", "notes.txt", 0},
        {"named as a frame the set writes", "frame_0003.png", "", 1},
    };
    // --force lets files of another kind go, never an input.
    for (const Case& c : cases) {
        for (const bool force : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (force ? ", forced" : ""));
            // A run that succeeds leaves 64 frames behind, so each round starts from an empty
            // folder; otherwise the next one would be an export over an older set.
            fs::remove_all(out);
            fs::create_directory(out);
            const std::string input = out + "/" + c.input_name;
            copy(fli_, input);
            if (!c.user_file.empty()) {
                ASSERT_TRUE(fixture_write_file(out + "/" + c.user_file, Bytes{'m', 'e'}));
            }
            // Taken after the input and the user's file are in place, so a refused run must leave
            // exactly these entries and no frame beside them.
            const auto before = tree_contents(out);
            std::vector<std::string> args{"export", input, out};
            if (force) args.push_back("--force");
            const ProgramRun run = run_flitool(args);
            EXPECT_EQ(run.exit_status, c.status) << run.err;
            EXPECT_EQ(file_bytes(input), file_bytes(fli_));
            if (c.status == 0) {
                // The last of the demo's 64 frames: the export got to its end although the input
                // stood in the folder.
                EXPECT_TRUE(fs::exists(out + "/frame_0064.png"));
                if (!c.user_file.empty()) {
                    EXPECT_EQ(file_bytes(out + "/" + c.user_file), (Bytes{'m', 'e'}));
                }
            } else {
                EXPECT_EQ(run.err,
                          "flitool export: " + input + ": is an input; give the output another name\n");
                EXPECT_EQ(tree_contents(out), before);
            }
            EXPECT_EQ(count_temporaries(dir_), 0);
        }
    }
    // Over an older set the stale frames go, never the input among them.
    fs::remove_all(out);
    // 64 frames are written first, then the four-frame animation goes in as frame_0099.png and is
    // exported over them. Frames 1 to 4 are the new set, 5 to 64 are stale and go, and 99 stays
    // because it is the input, though its name looks like a stale frame's.
    ASSERT_EQ(run_flitool({"export", fli_, out}).exit_status, 0);
    copy(short_fli_, out + "/frame_0099.png");
    const ProgramRun again = run_flitool({"export", "--force", out + "/frame_0099.png", out});
    EXPECT_EQ(again.exit_status, 0) << again.err;
    EXPECT_TRUE(fs::exists(out + "/frame_0004.png"));
    EXPECT_FALSE(fs::exists(out + "/frame_0005.png"));
    EXPECT_EQ(file_bytes(out + "/frame_0099.png"), file_bytes(short_fli_));
}

// The obstacle is at the third of four frames. A run that put frames in place one by one and
// stopped there would leave new frames 1 and 2 among the old ones; comparing the whole tree shows
// that this did not happen.
TEST_F(SafeOutputs, AFolderExportThatCannotTakeAFramesNameLeavesTheOldSetWhole) {
    const std::string out = dir_ + "/out";
    ASSERT_EQ(run_flitool({"export", fli_, out}).exit_status, 0);
    // A folder where the new set's third frame goes, and one the set does
    // not write, so that the folder is filled file by file.
    for (const char* name : {"frame_0003.png", "frame_0099.png"}) {
        // The old frame has to go first, since a folder can't be made where a file stands. For
        // frame_0099.png there is nothing to remove, which fs::remove reports by returning false,
        // not as an error.
        fs::remove(out + "/" + name);
        fs::create_directory(out + "/" + name);
    }
    // Taken after the two folders are in, so they are part of the state the refused run must
    // leave.
    const auto before = tree_contents(out);
    const ProgramRun run = run_flitool({"export", short_fli_, out});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "flitool export: " + out + "/frame_0003.png: Is a directory\n");
    EXPECT_EQ(tree_contents(out), before);
    EXPECT_EQ(count_temporaries(dir_), 0);
}

// Sets the immutable attribute of a file for as long as it lives.
class ImmutableFile {
public:
    // A chattr that fails, for want of root or of support in the file system, is not a test
    // failure here: set_ stays false and the caller decides by set().
    explicit ImmutableFile(std::string path) : path_(std::move(path)) {
        set_ = run_program({"/usr/bin/chattr", "+i", path_}, {}, fixture_temp_dir()).exit_status == 0;
    }
    // An immutable file can't be deleted or renamed, so leaving the attribute on would also stop
    // the test's folder from being removed. It is taken off only if this object put it on.
    ~ImmutableFile() {
        if (set_) run_program({"/usr/bin/chattr", "-i", path_}, {}, fixture_temp_dir());
    }
    // No copies: the destructor of a copy would lift the attribute while the original still relies
    // on it.
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool set() const { return set_; }

private:
    std::string path_;
    bool set_ = false;
};

// The other half of the rule above: here the obstacle shows only when the rename itself fails,
// after the moves have begun. Frames already replaced have to be put back from the old set, and
// the temporary entries cleared away as well.
TEST_F(SafeOutputs, AMoveThatFailsPutsTheOldFramesBack) {
    const std::string out = dir_ + "/out";
    ASSERT_EQ(run_flitool({"export", fli_, out}).exit_status, 0);
    ASSERT_TRUE(fixture_write_file(out + "/notes.txt", Bytes{'m', 'e'}));  // filled file by file
    const auto before = tree_contents(out);
    {
        // A file no rename may replace, which no look before the first move sees.
        const ImmutableFile third(out + "/frame_0003.png");
        // GTEST_SKIP returns from the test, so none of the checks below run without the attribute.
        // When it is set, it comes off at the end of this block, whichever way the block is left.
        if (!third.set()) GTEST_SKIP() << "chattr +i needs root and a file system that keeps the attribute";
        const ProgramRun run = run_flitool({"export", short_fli_, out});
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.err, "flitool export: " + out + "/frame_0003.png: Operation not permitted\n");
    }
    EXPECT_EQ(tree_contents(out), before);
    EXPECT_EQ(count_temporaries(dir_), 0);
}

// A temporary name made by adding to the output's own name would pass the file system's limit and
// fail with "File name too long", although the output's name itself is allowed. Each kind of
// writer is tried with such a name.
TEST_F(SafeOutputs, EveryNameTheFileSystemTakesCanBeAnOutput) {
    // The longest file names: 255 bytes with the extension.
    const auto long_name = [&](const std::string& extension, char fill) {
        // The fill makes up what the extension leaves: ".gif" takes 4 bytes, so 251 letters go
        // before it, 255 in all. The folders in front don't count, as the limit is for one name.
        // Different letters keep the two .png outputs apart.
        return dir_ + "/" + std::string(255 - extension.size(), fill) + extension;
    };
    // A folder of frames has no extension, so the name is all fill.
    const std::string frames = dir_ + "/" + std::string(255, 'f');
    // These frames are the input of the "make" case below, so they must be written before the
    // cases run.
    ASSERT_EQ(run_flitool({"export", short_fli_, dir_ + "/frames"}).exit_status, 0);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"a GIF", {"export", short_fli_, long_name(".gif", 'g')}, long_name(".gif", 'g')},
        {"one PNG frame",
         {"export", short_fli_, "--frame", "2", long_name(".png", 'p')},
         long_name(".png", 'p')},
        {"a video", {"export", short_fli_, long_name(".mkv", 'v')}, long_name(".mkv", 'v')},
        {"a folder of frames", {"export", short_fli_, frames}, frames + "/frame_0004.png"},
        {"a thumbnail", {"thumbnail", short_fli_, long_name(".png", 't')}, long_name(".png", 't')},
        {"an FLI file",
         {"make", long_name(".fli", 'm'), dir_ + "/frames/frame_0001.png"},
         long_name(".fli", 'm')},
        {"a WAV file", {"voc", voc_, long_name(".wav", 'w')}, long_name(".wav", 'w')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Twice: the second run replaces what the first wrote.
        for (int run_number = 0; run_number < 2; ++run_number) {
            const ProgramRun run = run_flitool(c.args);
            EXPECT_EQ(run.exit_status, 0) << run.err;
            EXPECT_GT(fs::file_size(c.output), 0u);
        }
        EXPECT_EQ(count_temporaries(dir_), 0);
    }
}

// Each case goes through four runs in a fixed order: refused over a foreign file, allowed with
// --force, allowed without it over its own output, and allowed over an empty file. Each run relies
// on what the one before left at the path.
TEST_F(SafeOutputs, AFileOfAnotherKindIsReplacedOnlyWithForce) {
    // What a user may have under an output's name: the first bytes of each kind.
    const Bytes photo{0xFF, 0xD8, 0xFF, 0xE0, 'p', 'h', 'o', 't', 'o'};
    const Bytes notes{'n', 'o', 't', 'e', 's'};
    const Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 'o', 'l', 'd'};
    const Bytes wav{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    struct Case {
        std::vector<std::string> args;
        // This is not always the path in `args`: the folder export is given the folder and meets
        // the foreign file as frame_0002.png inside it, and "demo" is given a folder and meets it
        // at the voice file's path.
        std::string output;  // the file that is there
        Bytes there;
        const char* kind;  // in the message
    };
    const std::string photo_png = dir_ + "/photo.png", sheet = dir_ + "/sheet.png", frames = dir_ + "/frames";
    // The last case overwrites the bundled voice, which the "voc" case before it reads, until its
    // own forced run writes the voice anew.
    const std::vector<Case> cases = {
        {{"export", fli_, "--frame", "3", photo_png}, photo_png, photo, "a PNG file"},
        {{"thumbnail", fli_, photo_png}, photo_png, photo, "a PNG file"},
        {{"thumbnail", fli_, dir_ + "/thumb.jpg"}, dir_ + "/thumb.jpg", png, "a JPEG file"},
        {{"export", fli_, dir_ + "/my.gif"}, dir_ + "/my.gif", notes, "a GIF file"},
        {{"export", short_fli_, dir_ + "/my.mp4"}, dir_ + "/my.mp4", png, "a video file"},
        {{"export", fli_, "--sheet", sheet}, sheet, notes, "a PNG file"},
        {{"export", short_fli_, frames}, frames + "/frame_0002.png", photo, "a PNG file"},
        {{"voc", voc_, dir_ + "/tune.flac"}, dir_ + "/tune.flac", wav, "a FLAC file"},
        {{"make", dir_ + "/made.fli", dir_ + "/frame.png"}, dir_ + "/made.fli", notes, "an FLI file"},
        {{"demo", dir_ + "/demo"}, voc_, wav, "a Creative Voice File"},
    };
    // The picture the "make" case reads. It must exist before the loop starts.
    ASSERT_EQ(run_flitool({"export", fli_, "--frame", "1", dir_ + "/frame.png"}).exit_status, 0);
    // The foreign frame_0002.png is written before any export, so its folder must be there
    // already.
    fs::create_directory(frames);
    for (const Case& c : cases) {
        const std::string& output = c.output;
        SCOPED_TRACE(output);
        ASSERT_TRUE(fixture_write_file(output, c.there));
        const ProgramRun refused = run_flitool(c.args);
        EXPECT_EQ(refused.exit_status, 1);
        // The first argument is the subcommand, which is also the name the message starts with.
        EXPECT_EQ(refused.err, "flitool " + c.args[0] + ": " + output + ": exists and is not " + c.kind +
                                   "; give --force to replace it\n");
        EXPECT_EQ(file_bytes(output), c.there);
        std::vector<std::string> forced = c.args;
        // The option goes in right after the subcommand: "export --force ..." rather than "--force
        // export ...".
        forced.insert(forced.begin() + 1, "--force");
        const ProgramRun replaced = run_flitool(forced);
        EXPECT_EQ(replaced.exit_status, 0) << replaced.err;
        EXPECT_NE(file_bytes(output), c.there);
        // What this run wrote is of the kind, so a second run replaces it.
        const ProgramRun again = run_flitool(c.args);
        EXPECT_EQ(again.exit_status, 0) << again.err;
        // An empty file holds nothing to lose.
        ASSERT_TRUE(fixture_write_file(output, {}));
        const ProgramRun over_empty = run_flitool(c.args);
        EXPECT_EQ(over_empty.exit_status, 0) << over_empty.err;
        EXPECT_EQ(count_temporaries(dir_), 0);
    }
}

// Each output is read back with the reader for the kind its name promises, so a JPEG written under
// a .png name would fail to load. A name without an extension gets a PNG.
TEST_F(SafeOutputs, AThumbnailIsWrittenInTheKindItsNameSays) {
    const std::string png = dir_ + "/t.png", jpeg = dir_ + "/t.jpg", bare = dir_ + "/t";
    for (const std::string& output : {png, jpeg, bare}) {
        const ProgramRun run = run_flitool({"thumbnail", "-s", "96", fli_, output});
        ASSERT_EQ(run.exit_status, 0) << run.err;
    }
    Picture from_png, from_jpeg, from_bare;
    std::string error;
    ASSERT_TRUE(png_read_picture(png, &from_png, &error)) << error;
    ASSERT_TRUE(jpeg_read_picture(jpeg, &from_jpeg, &error)) << error;
    ASSERT_TRUE(png_read_picture(bare, &from_bare, &error)) << error;
    EXPECT_EQ(from_bare.rgb, from_png.rgb);
    // These must stop the test, not just fail it: the loop below indexes the JPEG's samples by the
    // PNG's count and would run past the end of a smaller picture.
    ASSERT_EQ(from_jpeg.width, from_png.width);
    ASSERT_EQ(from_jpeg.height, from_png.height);
    // The same picture, within what JPEG's compression takes away.
    double difference = 0;
    for (size_t i = 0; i < from_png.rgb.size(); ++i)
        difference += std::abs(from_png.rgb[i] - from_jpeg.rgb[i]);
    // The mean absolute difference per sample. For 300 samples, differences adding up to 1500 give
    // 5.0 and pass; 1800 give 6.0 and fail, as the bound itself is excluded.
    EXPECT_LT(difference / static_cast<double>(from_png.rgb.size()), 6.0);

    // A missing extension means PNG, but an unknown one is refused rather than filled with PNG
    // data under a misleading name.
    const ProgramRun other = run_flitool({"thumbnail", fli_, dir_ + "/t.bmp"});
    EXPECT_EQ(other.exit_status, 1);
    EXPECT_EQ(other.err, "flitool thumbnail: " + dir_ +
                             "/t.bmp: can't write .bmp files; a thumbnail is written as .png or .jpg\n");
    EXPECT_FALSE(fs::exists(dir_ + "/t.bmp"));
}

// A shell line run with bash in `dir`.
ProgramRun shell_in(const std::string& dir, const std::string& line) {
    // The folder is quoted for the shell, and && keeps the command from running elsewhere if cd
    // fails. A line with a semicolon in it would still run what follows the semicolon.
    return shell("cd " + shell_word(dir) + " && " + line);
}

// The exports to named files come first and serve as the reference for what comes through standard
// output. Then come the refusals, each of which must leave standard output empty, and last a
// terminal as standard output.
TEST_F(SafeOutputs, StandardOutputTakesAGifOrAMatroskaVideoAndNothingElse) {
    const std::string flitool = shell_word(flitool_program());
    ASSERT_EQ(run_flitool({"export", fli_, dir_ + "/file.gif"}).exit_status, 0);
    ASSERT_EQ(run_flitool({"export", fli_, dir_ + "/file.mkv"}).exit_status, 0);
    const ProgramRun gif = shell_in(dir_, flitool + " export demo/demo.fli - > piped.gif");
    EXPECT_EQ(gif.exit_status, 0) << gif.err;
    EXPECT_EQ(file_bytes(dir_ + "/piped.gif"), file_bytes(dir_ + "/file.gif"));
    for (const char* format : {"mkv", "webm"}) {
        SCOPED_TRACE(format);
        const std::string piped = std::string("piped.") + format;
        // Through cat, standard output is a real pipe, which can't be rewound. The redirection
        // used for the GIF above gives the program a regular file instead.
        const ProgramRun video =
            shell_in(dir_, flitool + " export --to " + format + " demo/demo.fli - | cat > " + piped);
        EXPECT_EQ(video.exit_status, 0) << video.err;
        // The summary goes to standard error, out of the video's way.
        EXPECT_EQ(video.err.rfind("standard output: 3.570 s, 64 frames", 0), 0u) << video.err;
        // cat sends all it gets to the file, so anything here would not have come from the video.
        EXPECT_EQ(video.out, "");
        // The same pictures as the file export (lossless in Matroska).
        const std::string pictures = " -map 0:v -f framemd5 - | grep -v '^#'";
        const ProgramRun from_pipe = shell_in(dir_, "ffmpeg -v error -i " + piped + pictures);
        ASSERT_EQ(from_pipe.exit_status, 0) << from_pipe.err;
        // framemd5 writes one line with a checksum for each frame, and grep drops its header
        // lines, so the number of newlines is the number of frames.
        EXPECT_EQ(std::count(from_pipe.out.begin(), from_pipe.out.end(), '\n'), 64);
        // Only the Matroska export is compared checksum by checksum with its file; for WebM the
        // frame count above is the check.
        if (std::string(format) == "mkv") {
            EXPECT_EQ(from_pipe.out, shell_in(dir_, "ffmpeg -v error -i file.mkv" + pictures).out);
        }
    }
    struct Refusal {
        std::string args, message;
    };
    const std::vector<Refusal> refusals = {
        {"--to mp4 demo/demo.fli -",
         "mp4: standard output takes gif, mkv or webm (an MP4 or MOV file is finished by writing back into "
         "its "
         "start)"},
        {"--to png demo/demo.fli -", "png: standard output takes gif, mkv or webm"},
        {"--frame 3 demo/demo.fli -", "-: --frame N writes one PNG file: give its name, NAME.png"},
        {"--voice demo/demo.voc demo/demo.fli -",
         "-: give --to mkv or --to webm for a video on standard output"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.args);
        const ProgramRun run = shell_in(dir_, flitool + " export " + r.args + " > out.bin");
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.err, "flitool export: " + r.message + "\n");
        // The shell creates out.bin before flitool starts, so the file always exists; its size
        // shows that not one byte went out before the refusal.
        EXPECT_EQ(fs::file_size(dir_ + "/out.bin"), 0u);
    }
    // Through script(1) standard output is a terminal.
    const ProgramRun terminal =
        shell_in(dir_, "script -qec \"" + flitool + " export demo/demo.fli -\" /dev/null");
    // script's -e option passes on the exit status of the command it ran, so this is flitool's
    // status and not script's own.
    EXPECT_EQ(terminal.exit_status, 1);
    // A terminal carries standard output and standard error together, so the message is in `out`.
    // It is searched for, not compared whole, because the terminal may add to it, such as a
    // carriage return at the line's end.
    EXPECT_NE(terminal.out.find("-: standard output is a terminal; send it to a file or a pipe"),
              std::string::npos)
        << terminal.out;
    // The dash was taken as standard output throughout, never as the name of a file.
    EXPECT_FALSE(fs::exists(dir_ + "/-"));
    EXPECT_EQ(count_temporaries(dir_), 0);
}

// How an interrupted run ended.
struct Interruption {
    bool caught = false;  // the signal came while a temporary entry existed
    // Death by the signal itself, not an exit with some status, is what lets a calling shell or
    // script see that the program was interrupted.
    bool ended_by_signal = false;
    int temporaries_left = 0;
};

// Starts flitool, waits until it has a temporary entry under `dir`, and
// then sends `signal`. A run that ends by itself before the signal comes is
// not caught.
Interruption interrupt_run(const std::vector<std::string>& arguments, const std::string& dir, int signal) {
    // `dir` must hold no temporary entry at the start, or the signal would go out before the run
    // had made one of its own.
    const pid_t pid = spawn_flitool(arguments);
    Interruption result;
    // A failed start is reported as not caught, so the caller simply tries again.
    if (pid <= 0) return result;
    int status = 0;
    for (;;) {
        // With WNOHANG this returns 0 while the run goes on. Once it returns the pid, the process
        // is reaped and its number may be given to another, so the function leaves without sending
        // a signal.
        if (waitpid(pid, &status, WNOHANG) == pid) return result;
        if (count_temporaries(dir) > 0) break;
        // A temporary entry may exist only for moments, so the pause between looks is kept very
        // short.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The run may end between the look and this call. It has not been waited for yet, so its pid
    // still belongs to it, and the signal then does nothing.
    kill(pid, signal);
    waitpid(pid, &status, 0);
    // Any normal exit counts as not caught, whether the work was done before the signal came or
    // the program answered the signal by exiting.
    result.caught = !WIFEXITED(status);
    result.ended_by_signal = WIFSIGNALED(status) && WTERMSIG(status) == signal;
    // Counted only after waitpid has returned, when the process can no longer remove anything
    // itself.
    result.temporaries_left = count_temporaries(dir);
    return result;
}

// Seven kinds of writer are each interrupted by both signals. Hitting the time in which a
// temporary entry exists is a matter of luck, so each round repeats the run until one is caught,
// and only that run is judged.
TEST_F(SafeOutputs, AnInterruptedWriterLeavesNothingAndEndsByTheSignal) {
    const std::string frames = dir_ + "/frames", beside = dir_ + "/beside";
    ASSERT_EQ(run_flitool({"export", fli_, frames}).exit_status, 0);
    ASSERT_EQ(run_flitool({"export", short_fli_, beside}).exit_status, 0);
    ASSERT_TRUE(fixture_write_file(beside + "/notes.txt", Bytes{'m', 'e'}));
    const std::string gif = dir_ + "/old.gif";
    // An older GIF of another animation. Its bytes are in the snapshot below, so an interrupted
    // export must leave the old file whole, not half replaced.
    ASSERT_EQ(run_flitool({"export", short_fli_, gif}).exit_status, 0);
    std::vector<std::string> pictures;
    for (const std::string& name : directory_entries(frames)) pictures.push_back(frames + "/" + name);
    // The options and the output come first, and all the demo's frames follow as input pictures.
    std::vector<std::string> make_args{"make", "--size", "1280x800", "--fit", dir_ + "/big.flc"};
    make_args.insert(make_args.end(), pictures.begin(), pictures.end());
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"a video", {"export", fli_, "--loops", "40", dir_ + "/long.mkv"}},
        {"a GIF over an older one", {"export", fli_, gif}},
        {"a new folder of frames", {"export", fli_, dir_ + "/new_frames"}},
        {"frames beside a user's file", {"export", fli_, beside}},
        {"an FLC file", make_args},
        {"a WAV file", {"voc", voc_, dir_ + "/tune.wav"}},
        {"the demo in folders it makes", {"demo", dir_ + "/a/b/c"}},
    };
    constexpr int ATTEMPTS = 50;
    for (const Case& c : cases) {
        for (const int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(c.what) + (signal == SIGINT ? ", SIGINT" : ", SIGTERM"));
            const auto before = tree_contents(dir_);
            Interruption run;
            for (int attempt = 0; attempt < ATTEMPTS && !run.caught; ++attempt) {
                run = interrupt_run(c.args, dir_, signal);
                // A run that finished wrote its output: take it away again.
                if (!run.caught) {
                    // At most one of these paths belongs to the case at hand. Removing a path that
                    // does not exist is not an error, so no case needs to be told apart.
                    fs::remove_all(dir_ + "/new_frames");
                    fs::remove(dir_ + "/long.mkv");
                    fs::remove(dir_ + "/big.flc");
                    fs::remove(dir_ + "/tune.wav");
                    fs::remove_all(dir_ + "/a");
                }
            }
            // Stops here after 50 runs without a hit, since the checks below would be judging a
            // run that was never interrupted.
            ASSERT_TRUE(run.caught) << "every run ended before it could be interrupted";
            EXPECT_TRUE(run.ended_by_signal);
            EXPECT_EQ(run.temporaries_left, 0);
            // This sees more than temporary entries: a half-written output under its final name, a
            // changed older file, or the folders a, b and c left behind by the demo would each
            // make the trees differ.
            EXPECT_EQ(tree_contents(dir_), before);
        }
    }
}

}  // namespace
