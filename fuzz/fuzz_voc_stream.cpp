// VOC files through the block walker and every codec, as the voice driver
// plays them and as the inspector lists them. The first input byte chooses
// the window size, the sample room, whether endless repeats play once, and
// whether the source fails partway; the rest is the file. Files without a
// VOC header get one, so that the fuzzer spends its time on the blocks.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/voice/voc_info.h"
#include "platform/voice/voc_stream.h"
#include "platform/voice/voc_write.h"

namespace {

// An endless repeat plays forever unless played once: the walk stops after
// this many pieces.
constexpr int PIECES_MAX = 20000;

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

void play(const std::vector<uint8_t>& file, uint8_t setup) {
    VocHeader header{};
    if (!voc_check_header(file.data(), static_cast<int32_t>(file.size()), header)) return;
    const int32_t window_bytes = VOC_WINDOW_MIN << (setup & 7);
    const int32_t capacity = VOC_PIECE_SAMPLES_MIN + 7 * ((setup >> 3) & 3);
    const bool endless_once = (setup & 0x20) != 0;
    FailingSource source{{file.data(), static_cast<int64_t>(file.size())}, (setup & 0x40) != 0 ? (setup >> 7) + 1 : -1};

    // Exactly the sizes asked for, so that a write past either shows.
    std::vector<uint8_t> window(static_cast<size_t>(window_bytes));
    std::vector<int16_t> samples(static_cast<size_t>(capacity));
    VocStream stream;
    voc_stream_begin(stream, VocSource{read_then_fail, &source}, window.data(), window_bytes, header.data_offset,
                     endless_once);
    for (int i = 0; i < PIECES_MAX; ++i) {
        VocPiece piece{};
        const VocPieceKind kind = voc_stream_next(stream, samples.data(), capacity, piece);
        if (kind == VOC_PIECE_END || kind == VOC_PIECE_FAILED) return;
        if (kind == VOC_PIECE_SOUND) {
            check_rate(piece.rate);
            if (piece.channels < 1 || piece.channels > 2 || piece.frames < 0 ||
                piece.frames * piece.channels > capacity)
                std::abort();
        }
    }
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
