// SPDX-License-Identifier: MIT
// flitool voc end to end: the block listing, its JSON, and the WAV it writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pcsvc/byte_order.h"
#include "tests/built_programs.h"
#include "tests/json_query.h"
#include "tests/program_run.h"
#include "tests/temp_dir.h"
#include "voc/voc_format.h"
#include "voc/voc_write.h"

namespace {

// What wav() decodes from a file. The zero defaults are also its result for a file too short to
// hold a header, so a test that expects one or two channels fails on it.
struct Wav {
    uint16_t channels = 0;
    uint32_t rate_hz = 0;
    std::vector<int16_t> samples;
};

// Gives each test a directory of its inputs and outputs, and helpers to write a VOC file, run the
// program on it and decode the result. Paths are built from dir_, which SetUp fills before the
// test body runs.
class FlitoolVoc : public ::testing::Test {
protected:
    void SetUp() override { dir_ = fixture_temp_dir(); }

    // The stream is a temporary, destroyed at the end of the statement. The bytes are therefore
    // flushed and the file closed before the path is returned, and a program started next sees the
    // whole file. A file already under that name is replaced.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // A file that can't be opened reads as empty, with no error. Comparing with known contents
    // therefore also catches a file that has been deleted.
    std::vector<uint8_t> read(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    // The arguments are taken by value, so putting the program's path in front leaves the caller's
    // list as it was.
    ProgramRun flitool(std::vector<std::string> args) {
        args.insert(args.begin(), flitool_program());
        return run_program(args, {}, dir_);
    }
    // Reads the plain 44-byte header layout by fixed offsets: format at 20, channels at 22, rate
    // at 24, bits at 34, data length at 40, samples from 44. A WAV with extra chunks before its
    // data would fail here. The checks are EXPECT because ASSERT can't be used in a function that
    // returns a value.
    Wav wav(const std::string& path) {
        const std::vector<uint8_t> bytes = read(path);
        Wav w;
        if (bytes.size() < 44) return w;
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
        EXPECT_EQ(le_u16(&bytes[20]), 1) << "PCM";
        EXPECT_EQ(bytes[34], 16) << "bits";
        w.channels = le_u16(&bytes[22]);
        w.rate_hz = le_u32(&bytes[24]);
        const uint32_t data_bytes = le_u32(&bytes[40]);
        EXPECT_EQ(data_bytes, bytes.size() - 44);
        // Samples stay interleaved, so a stereo file gives left and right in turn, and a sample
        // index is twice the frame index.
        for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
            w.samples.push_back(static_cast<int16_t>(le_u16(&bytes[i])));
        }
        return w;
    }

    std::string dir_;
};

std::vector<uint8_t> level(size_t count, uint8_t value) {
    return std::vector<uint8_t>(count, value);
}

// Thirteen blocks with sizes chosen for round figures; both the listing and the JSON test depend
// on their order and lengths. Time constant 0x9C is 156, and 1,000,000 / (256 - 156) gives 10,000
// Hz. Version 0x0114 is 1.20, and its check word is ~0x0114 + 0x1234 = 0x111F in 16 bits.
VocBytes every_block_type() {
    VocBytes file = voc_file_header(0x0114);
    voc_put_text(file, "made \"by\" hand");
    voc_put_sound(file, 0x9C, VOC_CODEC_PCM8, level(1000, 0x90));  // 10 kHz
    voc_put_continue(file, level(500, 0x90));
    voc_put_silence(file, 2000, 0x9C);
    voc_put_marker(file, 7);
    voc_put_repeat(file, 2);
    // The first ADPCM byte is a whole sample and the other 100 hold two each: 1 + 200 = 201
    // frames.
    voc_put_sound(file, 0x9C, VOC_CODEC_ADPCM4, level(101, 0x11));
    voc_put_repeat_end(file);
    // The extended block sets rate, codec and channels for the sound block after it, whose own
    // zeros are not used. Its 400 bytes are then 200 stereo frames, so the two blocks must stay
    // next to each other.
    voc_put_extended(file, voc_time_constant16_for(10000, 2), VOC_CODEC_PCM8, true);
    voc_put_sound(file, 0, 0, level(400, 0x70));
    voc_put_block(file, 0x33, std::vector<uint8_t>{1, 2, 3});
    voc_put_sound_ext(file, 10000, 16, 1, VOC_CODEC_PCM16, level(20, 0));
    voc_put_end(file);
    return file;
}

TEST_F(FlitoolVoc, ListsEveryBlock) {
    const std::string voc = write("all.voc", every_block_type());
    const ProgramRun run = flitool({"voc", voc});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const char* expected[] = {
        "Creative Voice File 1.20, check word 0x111F, first block at 26",
        "type 5 text",
        "\"made \"by\" hand\"",
        "type 1 sound",
        "10000.000 Hz, 8-bit PCM, 1 channel, 1000 frames, 0.1000 s",
        "type 2 continue",
        "500 frames, 0.0500 s",
        "type 3 silence",
        "10000.000 Hz, 2000 frames, 0.2000 s",
        "type 4 marker",
        "value 7",
        "count 2 (3 plays)",
        "4-bit ADPCM, 1 channel, 201 frames",
        "type 7 repeat end",
        "for the next block: 10000.000 Hz, 8-bit PCM, 2 channels",
        "8-bit PCM, 2 channels, 200 frames, 0.0200 s",
        "type 51 unknown",
        "16-bit PCM, 1 channel, 10 frames, 0.0010 s",
        "type 0 end",
        "plays 0.4313 s",  // 0.1 + 0.05 + 0.2 + 3 x 0.0201 + 0.02 + 0.001
    };
    // Each text is looked for anywhere in the output, so this doesn't check the order of the
    // blocks. The list of types in the JSON test does.
    for (const char* text : expected)
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
}

TEST_F(FlitoolVoc, JsonCarriesTheSameFacts) {
    const std::string voc = write("all.voc", every_block_type());
    const ProgramRun run = flitool({"voc", voc, "--json"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // Python expressions on the parsed document, d, with the text they print. Block indexes count
    // from 0 in the order of every_block_type(): 4 is the marker, 5 the repeat, 9 the sound after
    // the extended block.
    struct Query {
        const char* expression;
        const char* value;
    } queries[] = {
        {"d['version'], d['data_offset'], len(d['blocks']), d['end_block']", "1.20 26 13 True"},
        {"d['blocks'][0]['text']", "made \"by\" hand"},
        {"[b['type'] for b in d['blocks']]", "[5, 1, 2, 3, 4, 6, 1, 7, 8, 1, 51, 9, 0]"},
        {"d['blocks'][1]['rate_hz'], d['blocks'][1]['frames'], d['blocks'][1]['codec_name']",
         "10000.0 1000 8-bit PCM"},
        {"d['blocks'][4]['marker'], d['blocks'][5]['count'], d['blocks'][5]['endless']", "7 2 False"},
        {"d['blocks'][9]['channels'], d['blocks'][9]['frames']", "2 200"},
        {"round(d['seconds'], 4)", "0.4313"},
    };
    for (const Query& q : queries)
        EXPECT_EQ(json_query(run.out, q.expression, dir_), std::string(q.value) + "\n") << q.expression;
}

TEST_F(FlitoolVoc, WavOfOneRateKeepsEverySample) {
    VocBytes file = voc_file_header();
    std::vector<uint8_t> ramp(3000);
    // The steps of 11 wrap at 256, so neighbouring samples differ and a lost, doubled or shifted
    // one shows up in the comparison.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i * 11);
    voc_put_sound(file, 0xA5, VOC_CODEC_PCM8, std::span<const uint8_t>(ramp).first(1000));
    voc_put_silence(file, 91, 0xA5);  // holds the level of the sample before it
    // An endless repeat can't be written out in full. The expected samples hold its body, ramp
    // entries 1000 to 1999, just once.
    voc_put_repeat(file, VOC_REPEAT_ENDLESS);
    voc_put_continue(file, std::span<const uint8_t>(ramp).subspan(1000, 1000));
    voc_put_repeat_end(file);
    voc_put_sound(file, 0xA5, VOC_CODEC_PCM8, std::span<const uint8_t>(ramp).subspan(2000));
    voc_put_end(file);
    const std::string voc = write("one.voc", file);
    const ProgramRun run = flitool({"voc", voc, dir_ + "/one.wav"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const Wav w = wav(dir_ + "/one.wav");
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate_hz, 10989u);  // 1,000,000 / 91
    std::vector<int16_t> expected;
    for (size_t i = 0; i < 3000; ++i) {
        // The silence falls between the first sound and the repeated part. Its 91 frames copy
        // sample 999: 999 * 11 wraps to 237, and (237 - 128) * 256 = 27904.
        if (i == 1000) expected.insert(expected.end(), 91, expected.back());
        expected.push_back(static_cast<int16_t>((ramp[i] - 128) * 256));
    }
    EXPECT_EQ(w.samples, expected);
}

TEST_F(FlitoolVoc, WavOfSeveralRatesIsAtTheHighestResampled) {
    // The file has no end block, and the program must still accept it.
    VocBytes file = voc_file_header();
    voc_put_sound_ext(file, 8000, 8, 1, VOC_CODEC_PCM8, level(800, 0xA0));  // 0.1 s
    voc_put_extended(file, voc_time_constant16_for(16000, 2), VOC_CODEC_PCM8, true);
    voc_put_sound(file, 0, 0, std::vector<uint8_t>{0x60, 0xB0, 0x60, 0xB0, 0x60, 0xB0, 0x60, 0xB0});
    const std::string voc = write("mixed.voc", file);
    const ProgramRun run = flitool({"voc", voc, dir_ + "/mixed.wav"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const Wav w = wav(dir_ + "/mixed.wav");
    // The 16-bit time constant gives 16,000 Hz only to within its step.
    EXPECT_NEAR(w.rate_hz, 16000, 5);
    EXPECT_EQ(w.channels, 2);
    // 800 frames at 8,000 Hz become 1,600 at 16,000 Hz, and the 8 stereo bytes add 4 frames:
    // 1,604, with up to two more allowed for rounding. The mono part must fill both channels,
    // hence the factor of 2.
    ASSERT_GE(w.samples.size(), 2u * 1604);
    EXPECT_LE(w.samples.size(), 2u * 1606);
    // The level holds, but for the band-limited resampler's faint pre-ringing
    // of the stereo block's step.
    for (size_t i = 0; i < 2 * 1400; ++i) ASSERT_EQ(w.samples[i], 0x20 * 256) << i;
    // Within one percent, 81 of 8,192. The last 60 frames before the step are left unchecked, as
    // the ringing is strongest there.
    for (size_t i = 2 * 1400; i < 2 * 1540; ++i) ASSERT_NEAR(w.samples[i], 0x20 * 256, 0x20 * 256 / 100) << i;
    const size_t last = w.samples.size() - 2;
    // The last frame is 0x60, 0xB0, which lies -0x20 and 0x30 from the 0x80 midpoint. The wide
    // tolerance leaves room for the resampler's ringing, while swapped channels would still fail.
    EXPECT_NEAR(w.samples[last], -0x20 * 256, 0x08 * 256);
    EXPECT_NEAR(w.samples[last + 1], 0x30 * 256, 0x08 * 256);
}

// A few hundred bytes that ask for an enormous sound. A count of 2 means 3 plays, so 0xFFFE means
// 65,535, and eight nested levels multiply to about 2 to the power 128, more than a 64-bit frame
// count can hold.
VocBytes repeat_bomb() {
    VocBytes file = voc_file_header();
    for (int i = 0; i < 8; ++i) voc_put_repeat(file, 0xFFFE);
    voc_put_sound(file, 0xA5, VOC_CODEC_PCM8, level(100, 0x90));
    for (int i = 0; i < 8; ++i) voc_put_repeat_end(file);
    return file;
}

TEST_F(FlitoolVoc, BadInputLeavesTheOldOutputAlone) {
    const std::string old_wav = write("old.wav", std::vector<uint8_t>{'k', 'e', 'e', 'p'});
    VocBytes damaged = voc_make_pcm8(8000, level(100, 0x90));
    // Byte 24 is the low half of the header's check word, so the word no longer matches the
    // version.
    damaged[24] ^= 0xFF;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {"check word", {"voc", write("bad.voc", damaged), old_wav}, 1},
        {"missing file", {"voc", dir_ + "/none.voc", old_wav}, 1},
        {"a directory", {"voc", dir_, old_wav}, 1},
        {"no file named", {"voc"}, 2},
        {"repeats that would play for ages", {"voc", write("bomb.voc", repeat_bomb()), old_wav}, 1},
        {"json with an output",
         {"voc", write("good.voc", voc_make_pcm8(8000, level(9, 1))), old_wav, "--json"},
         2},
    };
    for (const Case& c : cases) {
        const ProgramRun run = flitool(c.args);
        EXPECT_EQ(run.exit_status, c.status) << c.name;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
        EXPECT_EQ(read(old_wav), (std::vector<uint8_t>{'k', 'e', 'e', 'p'})) << c.name;
    }
    // No temporary file is left beside the output.
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "old.wav" || name.ends_with(".voc") || name.ends_with(".txt")) << name;
    }
}

TEST_F(FlitoolVoc, WavMatchesFfmpegsDecodingOfItsOwnFile) {
    const std::string in = write("in.raw", std::vector<uint8_t>(level(5000, 0x10)));
    std::vector<uint8_t> noise(20000);
    // Noise from a fixed formula, so each run gets the same bytes and a failure can be repeated.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    write("in.raw", noise);
    const std::string command =
        "cd '" + dir_ +
        "' && ffmpeg -nostdin -v error -y -f u8 -ar 22050 -ac 2 -i in.raw -c:a pcm_u8 st.voc"
        " && ffmpeg -nostdin -v error -y -i st.voc -f s16le ref.raw";
    // ffmpeg is required: without it the test fails and is not skipped.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const ProgramRun run = flitool({"voc", dir_ + "/st.voc", dir_ + "/st.wav"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const Wav w = wav(dir_ + "/st.wav");
    const std::vector<uint8_t> ref = read(dir_ + "/ref.raw");
    std::vector<int16_t> expected(ref.size() / 2);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int16_t>(le_u16(&ref[2 * i]));
    EXPECT_EQ(w.channels, 2);
    EXPECT_NEAR(w.rate_hz, 22050, 30);
    // The rate may be off by 30 Hz, but the samples must match exactly in number and value, so a
    // file of one rate must not be resampled.
    EXPECT_EQ(w.samples, expected);
}

}  // namespace

namespace {

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST_F(FlitoolVoc, SoxSixteenBitFileListsItsShortBlockAsADamagedTailOnce) {
    // sox writes the length of a 16-bit sound block 8 bytes short, so the
    // next block head falls inside the samples.
    const std::string voc = dir_ + "/sox.voc";
    const std::string command = "sox -n -r 22050 -b 16 -c 1 '" + voc + "' synth 0.5 sine 440 2>/dev/null";
    // Skipping leaves the test at once, so without sox the check of cut.voc further down doesn't
    // run either.
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "sox is needed";
    const ProgramRun run = flitool({"voc", voc});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // The 9 bytes fit the 8 missing from the length plus the one-byte end block. They must be
    // reported once as a tail, not also as a block of unknown type.
    EXPECT_EQ(occurrences(run.out, "damaged tail: 9 bytes"), 1u) << run.out;
    EXPECT_EQ(occurrences(run.out, "unknown"), 0u) << run.out;
    EXPECT_EQ(occurrences(run.out, "\n"), 5u) << run.out;
    const ProgramRun json = flitool({"voc", "--json", voc});
    EXPECT_EQ(json_query(json.out, "len(d['blocks']), d['damaged_tail']['bytes']", dir_), "1 9\n");
    // A file that ends inside a block head has a damaged tail too.
    VocBytes cut = voc_make_pcm8(8000, level(100, 0x90));
    cut.pop_back();  // the end block
    // A block head is a type byte and a three-byte length. Here only the type and one length byte
    // are left.
    cut.insert(cut.end(), {VOC_BLOCK_SOUND, 9});
    const ProgramRun short_head = flitool({"voc", write("cut.voc", cut)});
    EXPECT_EQ(occurrences(short_head.out, "damaged tail: 2 bytes"), 1u) << short_head.out;
}

TEST_F(FlitoolVoc, TheOutputNameSaysTheFormat) {
    const std::string voc = write("tone.voc", voc_make_pcm8(8000, level(4000, 0xA0)));
    ASSERT_EQ(flitool({"voc", voc, dir_ + "/tone.wav"}).exit_status, 0);
    // The capitals check that the extension is matched without regard to case.
    const ProgramRun flac = flitool({"voc", voc, dir_ + "/tone.FLAC"});
    ASSERT_EQ(flac.exit_status, 0) << flac.err;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read(dir_ + "/tone.FLAC").data()), 4), "fLaC");
    // ffmpeg decodes the FLAC file to the WAV file's samples.
    const std::string decode =
        "ffmpeg -nostdin -v error -y -i '" + dir_ + "/tone.FLAC' -f s16le '" + dir_ + "/flac.raw'";
    ASSERT_EQ(std::system(decode.c_str()), 0);
    const std::vector<uint8_t> raw = read(dir_ + "/flac.raw");
    std::vector<int16_t> samples(raw.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
    EXPECT_EQ(samples, wav(dir_ + "/tone.wav").samples);

    // An unsupported name is a failure with status 1, not a usage error, and must not leave an
    // empty file behind.
    for (const char* name : {"tone.mp3", "tone", "tone.voc2"}) {
        const ProgramRun run = flitool({"voc", voc, dir_ + "/" + name});
        EXPECT_EQ(run.exit_status, 1) << name;
        EXPECT_NE(run.err.find("the sound is written as .wav or .flac"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/" + name)) << name;
    }
}

TEST_F(FlitoolVoc, NeverWritesOverItsInput) {
    const VocBytes bytes = voc_make_pcm8(8000, level(100, 0x90));
    const std::string voc = write("a.voc", bytes);
    // Neither link can be recognised from its name, so the program has to compare the files
    // themselves. Both end in .wav, which rules out a refusal over the format.
    std::filesystem::create_hard_link(voc, dir_ + "/hard.wav");
    std::filesystem::create_symlink(voc, dir_ + "/soft.wav");
    for (const std::string& output : {voc, dir_ + "/hard.wav", dir_ + "/soft.wav", dir_ + "/./a.voc"}) {
        const ProgramRun run = flitool({"voc", voc, output});
        EXPECT_EQ(run.exit_status, 1) << output;
        // The outputs ending in .voc must get this message too, so the check for the same file has
        // to come before a complaint about the extension.
        EXPECT_NE(run.err.find("give the output another name"), std::string::npos) << run.err;
        EXPECT_EQ(read(voc), bytes) << output;
    }
}

}  // namespace
