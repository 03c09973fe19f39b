// SPDX-License-Identifier: MIT
// The decoder against outside decoders: ffmpeg writes and decodes 8-bit,
// 16-bit, A-law, mu-law and stereo VOC files and decodes the 0x200 ADPCM;
// sox decodes the 4-bit and 2-bit Creative ADPCM as the card does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/temp_dir.h"
#include "tests/voc_fixture.h"
#include "voc/voc_format.h"
#include "voc/voc_info.h"
#include "voc/voc_write.h"

namespace {

// Checks the decoder by giving the same VOC file to it and to a command-line tool and comparing
// the samples. The file comes either from ffmpeg or from the voc_put functions; it passes through
// a temporary folder, where the tools run and leave raw output that is read back. The tests need
// ffmpeg and sox on the path. File names are reused from case to case, so each case must write its
// input before it runs a tool.
class VocOracle : public ::testing::Test {
protected:
    void SetUp() override { dir_ = fixture_temp_dir(); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before a tool opens it.
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> read(const std::string& name) const {
        // A file that cannot be opened reads as empty, so callers check sizes or compare contents
        // afterwards.
        std::ifstream file(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    // Runs a shell command in the temporary folder; true when it exits 0.
    bool run(const std::string& command) const {
        // Commands can use bare file names because they run inside the folder. Their output goes
        // to tool.log, which the next run overwrites.
        const std::string line = "cd '" + dir_ + "' && " + command + " > tool.log 2>&1";
        return std::system(line.c_str()) == 0;
    }
    std::vector<int16_t> ffmpeg_decode(const std::string& voc) const {
        EXPECT_TRUE(run("ffmpeg -nostdin -v error -y -i " + voc + " -f s16le -c:a pcm_s16le decoded.raw"))
            << voc;
        const std::vector<uint8_t> bytes = read("decoded.raw");
        std::vector<int16_t> samples(bytes.size() / 2);
        for (size_t i = 0; i < samples.size(); ++i) {
            // Joins the little-endian pair by hand, whatever the host's byte order: 0x34, 0x12
            // gives 0x1234, and 0x00, 0x80 gives -32768.
            samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        }
        return samples;
    }

    std::string dir_;
};

std::vector<uint8_t> noise(size_t count, unsigned seed) {
    // A fixed seed gives the same bytes on every run, so a mismatch can be reproduced.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

TEST_F(VocOracle, FilesFfmpegWritesDecodeSampleExact) {
    struct Case {
        const char* name;
        const char* input;  // raw input format for ffmpeg
        const char* codec;
        int channels;
        int rate;
        uint8_t block_type;  // of the first sound block ffmpeg writes
    } cases[] = {
        {"8-bit", "u8", "pcm_u8", 1, 11025, VOC_BLOCK_SOUND},
        {"16-bit", "s16le", "pcm_s16le", 1, 22050, VOC_BLOCK_SOUND_EXT},
        {"A-law", "s16le", "pcm_alaw", 1, 8000, VOC_BLOCK_SOUND_EXT},
        {"mu-law", "s16le", "pcm_mulaw", 1, 8000, VOC_BLOCK_SOUND_EXT},
        {"8-bit stereo", "u8", "pcm_u8", 2, 22050, VOC_BLOCK_EXTENDED},
    };
    for (const Case& c : cases) {
        // The odd byte count leaves half a sample at the end of 16-bit input and half a frame at
        // the end of stereo. Both decoders read the finished out.voc, so whatever ffmpeg does with
        // that remainder affects them alike.
        write("in.raw", noise(30001, 7));
        const std::string args = std::string("ffmpeg -nostdin -v error -y -f ") + c.input + " -ar " +
                                 std::to_string(c.rate) + " -ac " + std::to_string(c.channels) +
                                 " -i in.raw -c:a " + c.codec + " out.voc";
        ASSERT_TRUE(run(args)) << c.name;
        const std::vector<uint8_t> file = read("out.voc");
        VocInfo info;
        ASSERT_TRUE(voc_read_info(file.data(), static_cast<int64_t>(file.size()), info)) << c.name;
        ASSERT_FALSE(info.blocks.empty());
        EXPECT_EQ(info.blocks[0].block.type, c.block_type) << c.name;

        const PlayedVoc played = play_voc(file);
        const std::vector<int16_t> expected = ffmpeg_decode("out.voc");
        // Two empty results would compare equal, so this proves that ffmpeg really decoded
        // something.
        ASSERT_GT(expected.size(), 10000u) << c.name;
        EXPECT_EQ(played.samples, expected) << c.name;
        ASSERT_FALSE(played.pieces.empty());
        EXPECT_EQ(played.pieces[0].channels, c.channels) << c.name;
        // An 8-bit block stores its rate as a one-byte time constant, which cannot hold 11025 Hz
        // exactly: 165 means 1000000 / (256 - 165), or about 10989 Hz, well within the 1%.
        EXPECT_NEAR(voc_rate_hz(played.pieces[0].rate), c.rate, c.rate * 0.01) << c.name;
    }
}

// Every G.711 code, and the 16-bit to 4-bit ADPCM, in blocks of our own.
TEST_F(VocOracle, EveryG711CodeAndThe0x200AdpcmMatchFfmpeg) {
    std::vector<uint8_t> codes(256);
    for (int i = 0; i < 256; ++i) codes[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    struct Case {
        const char* name;
        uint16_t codec;
        uint8_t bits;
        std::vector<uint8_t> data;
    } cases[] = {
        {"A-law", VOC_CODEC_ALAW, 8, codes},
        {"mu-law", VOC_CODEC_MULAW, 8, codes},
        {"16-bit to 4-bit ADPCM", VOC_CODEC_ADPCM16_4, 4, noise(5000, 3)},
    };
    for (const Case& c : cases) {
        VocBytes file = voc_file_header();
        voc_put_sound_ext(file, 8000, c.bits, 1, c.codec, c.data);
        voc_put_end(file);
        write("ours.voc", file);
        EXPECT_EQ(play_voc(file).samples, ffmpeg_decode("ours.voc")) << c.name;
    }
}

// sox follows the card except that after the level has hit the top it can
// come out one higher.
TEST_F(VocOracle, SoxAgreesOnFourAndTwoBitAdpcm) {
    struct Case {
        const char* name;
        uint8_t codec;
        unsigned seed;
    } cases[] = {
        {"4-bit", VOC_CODEC_ADPCM4, 11},
        {"4-bit", VOC_CODEC_ADPCM4, 12},
        {"2-bit", VOC_CODEC_ADPCM2, 13},
        {"2-bit", VOC_CODEC_ADPCM2, 14},
    };
    for (const Case& c : cases) {
        VocBytes file = voc_file_header();
        std::vector<uint8_t> data = noise(4000, c.seed);
        // Creative ADPCM starts from a plain 8-bit level in its first byte; 0x80 puts that start
        // in the middle instead of at a random level.
        data[0] = 0x80;
        voc_put_sound(file, 0xA5, c.codec, std::span<const uint8_t>(data).first(2500));
        // The split falls inside the ADPCM data, so the decoder has to carry its level and step
        // into the continuation block. Starting afresh there would change the samples that follow.
        voc_put_continue(file, std::span<const uint8_t>(data).subspan(2500));
        voc_put_end(file);
        write("ours.voc", file);
        ASSERT_TRUE(run("sox ours.voc -t raw -e unsigned-integer -b 8 sox.raw")) << c.name;
        const std::vector<uint8_t> sox = read("sox.raw");
        const PlayedVoc played = play_voc(file);
        ASSERT_EQ(played.samples.size(), sox.size()) << c.name;
        bool hit_top = false;
        int differences = 0;
        for (size_t i = 0; i < sox.size(); ++i) {
            // Undoes the widening from 8 to 16 bits: -32768 gives 0, 0 gives 128 and 32512 gives
            // 255.
            const int ours = played.samples[i] / 256 + 128;
            const bool allowed = ours == sox[i] || (hit_top && sox[i] == ours + 1);
            // Every mismatch is counted, but only the first five are printed, so one early slip
            // does not flood the log.
            if (!allowed && differences++ < 5)
                ADD_FAILURE() << c.name << " sample " << i << ": ours " << ours << " sox " << int(sox[i]);
            // Set after the comparison, so the allowance starts with the sample after the first
            // 255 and then lasts to the end of the case.
            hit_top = hit_top || ours == 255;
        }
        EXPECT_EQ(differences, 0) << c.name;
    }
}

}  // namespace
