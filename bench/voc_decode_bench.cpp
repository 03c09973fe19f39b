// SPDX-License-Identifier: MIT
// VOC decoding throughput: one second of sound per codec walked through
// VocStream from memory, alone and resampled to 44.1 or 48 kHz stereo as
// the driver does. Reports decoded sound seconds per second of CPU.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "voc/voc_format.h"
#include "voc/voc_resample.h"
#include "voc/voc_stream.h"
#include "voc/voc_write.h"

namespace {

// One row of the benchmark: bytes_per_second is the encoded size of one second of mono sound, so
// 22050 Hz at 2 bits gives 5512.5, rounded up to 5513. The 3-bit row packs three samples to a byte
// instead: 22050 / 3 = 7350.
struct CodecCase {
    uint16_t codec;
    uint8_t bits;
    uint32_t rate_hz;
    int32_t bytes_per_second;
};

// The benchmark argument indexes this table, so a row added or removed needs the DenseRange bounds
// below changed too.
const CodecCase CASES[] = {
    {VOC_CODEC_PCM8, 8, 22050, 22050},
    {VOC_CODEC_ADPCM4, 4, 22050, 11025},
    {VOC_CODEC_ADPCM3, 3, 22050, 7350},
    {VOC_CODEC_ADPCM2, 2, 22050, 5513},
    {VOC_CODEC_PCM16, 16, 22050, 44100},
    {VOC_CODEC_ALAW, 8, 22050, 22050},
    {VOC_CODEC_MULAW, 8, 22050, 22050},
    {VOC_CODEC_ADPCM16_4, 4, 22050, 11025},
    // The usual voice: 4-bit ADPCM at 8 kHz.
    {VOC_CODEC_ADPCM4, 4, 8000, 4000},
};

// The fixed seed gives each run the same noise, which keeps timings comparable.
VocBytes one_second(const CodecCase& c) {
    std::mt19937 random(1);
    std::vector<uint8_t> data(static_cast<size_t>(c.bytes_per_second));
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    VocBytes file = voc_file_header();
    voc_put_sound_ext(file, c.rate_hz, c.bits, 1, c.codec, data);
    voc_put_end(file);
    return file;
}

// A device_rate_hz of 0 means decoding alone. The file is built before the timed loop; setting up
// the stream and resampler is inside it.
void decode(benchmark::State& state, uint32_t device_rate_hz) {
    const bool resample = device_rate_hz != 0;
    const CodecCase& c = CASES[state.range(0)];
    const VocBytes file = one_second(c);
    std::vector<uint8_t> window(64 * 1024);  // the player's 16 x 4 KB buffer
    std::vector<int16_t> samples(4096), out(2 * 1024);
    int64_t frames = 0;
    for (auto _ : state) {
        VocMemory memory{file.data(), static_cast<int64_t>(file.size())};
        VocStream stream;
        voc_stream_begin(stream, voc_memory_source(memory), window.data(),
                         static_cast<int32_t>(window.size()), VOC_HEADER_BYTES, false);
        VocResampler resampler;
        // Decoding alone still needs a valid rate here, though nothing is resampled.
        voc_resample_begin(resampler, resample ? device_rate_hz : 44100);
        VocPiece piece;
        while (voc_stream_next(stream, samples.data(), 4096, piece) == VOC_PIECE_SOUND) {
            frames += piece.frames;
            if (!resample) continue;
            const int16_t* in = samples.data();
            // A call may stop when its 1024 output frames are full: from 8000 to 48000 Hz that
            // takes about 171 samples, so a 4096-sample piece needs some 24 calls.
            for (int32_t left = piece.frames; left > 0;) {
                int32_t consumed = 0;
                voc_resample(resampler, in, left, 1, piece.rate, out.data(), 1024, consumed);
                left -= consumed;
                in += consumed;
            }
        }
        voc_resample_end(resampler);
        benchmark::DoNotOptimize(out.data());
    }
    // Source frames over the source rate are seconds of sound; kIsRate then divides by the
    // measured time.
    state.counters["sound_s_per_s"] =
        benchmark::Counter(static_cast<double>(frames) / c.rate_hz, benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(c.codec));
}

void BM_VocDecode(benchmark::State& state) {
    decode(state, 0);
}
void BM_VocDecodeResample44k(benchmark::State& state) {
    decode(state, 44100);
}
void BM_VocDecodeResample48k(benchmark::State& state) {
    decode(state, 48000);
}

// Both bounds are included: nine rows.
BENCHMARK(BM_VocDecode)->DenseRange(0, 8);
BENCHMARK(BM_VocDecodeResample44k)->DenseRange(0, 8);
BENCHMARK(BM_VocDecodeResample48k)->DenseRange(0, 8);

}  // namespace

BENCHMARK_MAIN();
