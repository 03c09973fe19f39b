// SPDX-License-Identifier: MIT
// Frames packed on a few threads and written in their order. A frame's
// record depends only on its own picture and the one before, so several can
// be packed at once while the caller makes the next pictures, and one more
// thread hands the records to the writer one by one.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Threads to pack on: `requested`, or when it is 0 the machine's cores up to
// PACK_THREADS_DEFAULT_MAX (1 on a single core): the pictures are read on
// one thread, and two packers keep up with it even on detailed 1280 x 720
// frames, so more would only hold more memory. 1 for pictures below
// PACK_PARALLEL_PICTURE_MIN bytes, whose packing is quick beside reading
// them: handing them to threads cost more than it saved on a busy machine.
// Fewer where their pictures and record buffers would pass
// PACK_MEMORY_BYTES.
constexpr int32_t PACK_THREADS_DEFAULT_MAX = 2;
constexpr size_t PACK_PARALLEL_PICTURE_MIN = size_t{1} << 18;
constexpr size_t PACK_MEMORY_BYTES = size_t{512} << 20;
int32_t pack_thread_count(int32_t requested, size_t picture_bytes, size_t record_bytes);

// Packs the record of `pixels` and `map` after `previous_pixels` and
// `previous_map` (both null for the first frame) into `record`; gives its
// length.
using PackFrame =
    std::function<uint32_t(uint8_t* record, const uint8_t* previous_pixels, const uint8_t* previous_map,
                           const uint8_t* pixels, const uint8_t* map)>;
// Takes one record; false stops the writing. Called for one record at a
// time, in order: on the pool's own writing thread, or with one thread on
// the caller's.
using WriteRecord = std::function<bool(const uint8_t* record, uint32_t length)>;

class FramePackPool {
public:
    // One thread packs on the caller's thread, with no threads started.
    FramePackPool(int32_t threads, size_t picture_bytes, size_t record_bytes, PackFrame pack,
                  WriteRecord write);
    ~FramePackPool();
    FramePackPool(const FramePackPool&) = delete;
    FramePackPool& operator=(const FramePackPool&) = delete;

    // Where the next picture and its 768-byte map go before submit(). Waits
    // until a buffer is free.
    uint8_t* next_pixels();
    uint8_t* next_map();
    // Queues the picture just placed, to be packed after the one submitted
    // before it. False once a write has failed.
    bool submit();
    // Waits until every record submitted is written (or passed over after a
    // failed write); false when a write failed. What the writer changed may
    // be read after it.
    bool finish();

private:
    // Buffers are left unset: only the pages a picture or record reaches
    // are ever touched.
    struct Slot {
        std::unique_ptr<uint8_t[]> pixels;
        std::unique_ptr<uint8_t[]> map;
        std::unique_ptr<uint8_t[]> record;
        uint32_t length = 0;
        int64_t packed_frame = -1;  // the frame whose record is in `record`
    };

    Slot& slot_of(int64_t frame) {
        return slots_[static_cast<size_t>(frame % static_cast<int64_t>(slots_.size()))];
    }
    void pack(int64_t frame);
    void work();
    // The writing thread: each record in order once it is packed.
    void write_in_order();
    // Hands the record of frame `written_` to the writer, unless one failed.
    void write_next(Slot& slot);
    Slot& free_slot();
    void wake_packers();

    PackFrame pack_;
    WriteRecord write_;
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;  // the packing threads, then the writing one
    std::mutex mutex_;
    std::condition_variable job_ready_;     // to the packing threads
    std::condition_variable record_ready_;  // to the writing thread
    std::condition_variable slot_free_;     // to the caller
    int64_t submitted_ = 0;
    int64_t taken_ = 0;    // frames handed to a packing thread
    int64_t written_ = 0;  // records written or passed over
    bool stopping_ = false;
    bool failed_ = false;
};
