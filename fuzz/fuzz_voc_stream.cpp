// SPDX-License-Identifier: MIT
// VOC files through the block walker, every codec and the resampler to the
// device's rate, as the voice driver plays them, and as the inspector lists
// them. The first input byte chooses
// the window size, the sample room, whether endless repeats play once, and
// whether the source fails partway; the rest is the file. Files without a
// VOC header get one, so that the fuzzer spends its time on the blocks.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "voc/voc_info.h"
#include "voc/voc_resample.h"
#include "voc/voc_stream.h"
#include "voc/voc_write.h"

namespace {

// An endless repeat plays forever unless played once: the walk stops after
// this many pieces.
constexpr int PIECES_MAX = 20000;
// A file may state a rate of a few hertz, which the resampler stretches by
// thousands: the walk also stops after this many output frames.
constexpr int64_t OUTPUT_FRAMES_MAX = 1 << 17;
constexpr uint32_t DEVICE_RATE_HZ = 44100;
constexpr int32_t OUTPUT_CAPACITY = 256;

struct FailingSource {
    VocMemory memory;
    int reads_left;  // the read after these fails; negative never
};

int32_t read_then_fail(void* context, int64_t position, uint8_t* buffer, int32_t count) {
    auto* source = static_cast<FailingSource*>(context);
    if (source->reads_left == 0) return -1;
    if (source->reads_left > 0) --source->reads_left;
    VocSource memory = voc_memory_source(source->memory);
    return memory.read_at(memory.context, position, buffer, count);
}

void check_rate(VocRate rate) {
    if (rate.den == 0) std::abort();
}

// Resamples `frames` input frames (null: silence) as the driver does,
// counting the output frames.
void resample(VocResampler& resampler, const int16_t* in, int32_t frames, uint8_t channels, VocRate rate,
              int64_t& produced) {
    std::vector<int16_t> out(2 * OUTPUT_CAPACITY);
    while (frames > 0 && produced < OUTPUT_FRAMES_MAX) {
        int32_t consumed = 0;
        const int32_t written =
            voc_resample(resampler, in, frames, channels, rate, out.data(), OUTPUT_CAPACITY, consumed);
        if (written < 0 || written > OUTPUT_CAPACITY || consumed < 0 || consumed > frames) std::abort();
        produced += written;
        frames -= consumed;
        if (in != nullptr) in += consumed * channels;
        if (consumed == 0 && written == 0) return;
    }
}

void play(const std::vector<uint8_t>& file, uint8_t setup) {
    VocHeader header{};
    if (!voc_check_header(file.data(), static_cast<int32_t>(file.size()), header)) return;
    const int32_t window_bytes = VOC_WINDOW_MIN << (setup & 7);
    const int32_t capacity = VOC_PIECE_SAMPLES_MIN + 7 * ((setup >> 3) & 3);
    const bool endless_once = (setup & 0x20) != 0;
    FailingSource source{{file.data(), static_cast<int64_t>(file.size())},
                         (setup & 0x40) != 0 ? (setup >> 7) + 1 : -1};

    // Exactly the sizes asked for, so that a write past either shows.
    std::vector<uint8_t> window(static_cast<size_t>(window_bytes));
    std::vector<int16_t> samples(static_cast<size_t>(capacity));
    VocStream stream;
    voc_stream_begin(stream, VocSource{read_then_fail, &source}, window.data(), window_bytes,
                     header.data_offset, endless_once);
    VocResampler resampler;
    voc_resample_begin(resampler, DEVICE_RATE_HZ);
    int64_t produced = 0;
    for (int i = 0; i < PIECES_MAX && produced < OUTPUT_FRAMES_MAX; ++i) {
        VocPiece piece{};
        const VocPieceKind kind = voc_stream_next(stream, samples.data(), capacity, piece);
        if (kind == VOC_PIECE_END || kind == VOC_PIECE_FAILED) break;
        if (kind == VOC_PIECE_SOUND) {
            check_rate(piece.rate);
            if (piece.channels < 1 || piece.channels > 2 || piece.frames < 0 ||
                piece.frames * piece.channels > capacity)
                std::abort();
            resample(resampler, samples.data(), piece.frames, piece.channels, piece.rate, produced);
        } else if (kind == VOC_PIECE_SILENCE) {
            resample(resampler, nullptr, piece.frames, 1, piece.rate, produced);
        } else if (kind == VOC_PIECE_MARKER && voc_resample_pending(resampler) < 0) {
            std::abort();
        }
    }
    std::vector<int16_t> out(2 * OUTPUT_CAPACITY);
    for (int32_t written = OUTPUT_CAPACITY; written == OUTPUT_CAPACITY && produced < OUTPUT_FRAMES_MAX;) {
        written = voc_resample_finish(resampler, out.data(), OUTPUT_CAPACITY);
        if (written < 0 || written > OUTPUT_CAPACITY) std::abort();
        produced += written;
    }
    voc_resample_end(resampler);
}

void inspect(const std::vector<uint8_t>& file) {
    VocInfo info;
    if (!voc_read_info(file.data(), static_cast<int64_t>(file.size()), info)) return;
    for (const VocBlockInfo& block : info.blocks) {
        if (block.plays) check_rate(block.rate);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t setup = data[0];
    std::vector<uint8_t> file(data + 1, data + size);
    VocHeader header{};
    if (!voc_check_header(file.data(), static_cast<int32_t>(file.size()), header)) {
        std::vector<uint8_t> with_header = voc_file_header();
        with_header.insert(with_header.end(), file.begin(), file.end());
        file.swap(with_header);
    }
    play(file, setup);
    inspect(file);
    return 0;
}
