// SPDX-License-Identifier: MIT
#include "tools/make/frame_pack_pool.h"

#include <algorithm>
#include <utility>

namespace {

constexpr size_t MAP_BYTES = 768;

// Pictures in flight for `threads` threads: two for each, so that a thread
// finds the next picture waiting while the writer catches up, and two more
// for the picture being filled and the one before it.
size_t slots_for(int32_t threads) {
    return threads <= 1 ? 2 : 2 * static_cast<size_t>(threads) + 2;
}

}  // namespace

int32_t pack_thread_count(int32_t requested, size_t picture_bytes, size_t record_bytes) {
    const auto cores = static_cast<int32_t>(std::thread::hardware_concurrency());
    const int32_t by_default =
        picture_bytes < PACK_PARALLEL_PICTURE_MIN ? 1 : std::clamp(cores, 1, PACK_THREADS_DEFAULT_MAX);
    int32_t threads = requested > 0 ? requested : by_default;
    const size_t slot_bytes = picture_bytes + MAP_BYTES + record_bytes;
    while (threads > 1 && slots_for(threads) * slot_bytes > PACK_MEMORY_BYTES) --threads;
    return threads;
}

FramePackPool::FramePackPool(int32_t threads, size_t picture_bytes, size_t record_bytes, PackFrame pack,
                             WriteRecord write)
    : pack_(std::move(pack)), write_(std::move(write)), slots_(slots_for(threads)) {
    for (Slot& slot : slots_) {
        slot.pixels.reset(new uint8_t[picture_bytes]);
        slot.map.reset(new uint8_t[MAP_BYTES]);
        slot.record.reset(new uint8_t[record_bytes]);
    }
    if (threads <= 1) return;
    for (int32_t k = 0; k < threads; ++k) threads_.emplace_back([this] { work(); });
    threads_.emplace_back([this] { write_in_order(); });
}

FramePackPool::~FramePackPool() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    job_ready_.notify_all();
    record_ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void FramePackPool::pack(int64_t frame) {
    Slot& slot = slot_of(frame);
    const Slot* before = frame == 0 ? nullptr : &slot_of(frame - 1);
    slot.length = pack_(slot.record.get(), before == nullptr ? nullptr : before->pixels.get(),
                        before == nullptr ? nullptr : before->map.get(), slot.pixels.get(), slot.map.get());
}

void FramePackPool::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        job_ready_.wait(lock, [this] { return stopping_ || taken_ < submitted_; });
        if (stopping_) return;
        const int64_t frame = taken_++;
        lock.unlock();
        pack(frame);
        lock.lock();
        slot_of(frame).packed_frame = frame;
        if (frame == written_) record_ready_.notify_one();
    }
}

void FramePackPool::write_next(Slot& slot) {
    // Only this thread changes failed_ and written_ while threads run; the
    // caller reads them under the lock.
    const bool ok = !failed_ && write_(slot.record.get(), slot.length);
    const std::lock_guard<std::mutex> lock(mutex_);
    failed_ = !ok;
    ++written_;
}

void FramePackPool::write_in_order() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        record_ready_.wait(lock, [this] { return stopping_ || slot_of(written_).packed_frame == written_; });
        if (stopping_) return;
        Slot& slot = slot_of(written_);
        lock.unlock();
        write_next(slot);
        lock.lock();
        slot_free_.notify_one();
    }
}

FramePackPool::Slot& FramePackPool::free_slot() {
    // The slot of frame `submitted_` last held the picture of a frame whose
    // next frame packed against it; that one's record must be written.
    const int64_t needed = submitted_ - (static_cast<int64_t>(slots_.size()) - 2);
    if (threads_.empty()) {
        while (written_ < needed) write_next(slot_of(written_));
    } else {
        std::unique_lock<std::mutex> lock(mutex_);
        if (written_ < needed) {
            wake_packers();
            slot_free_.wait(lock, [&] { return written_ >= needed; });
        }
    }
    return slot_of(submitted_);
}

uint8_t* FramePackPool::next_pixels() {
    return free_slot().pixels.get();
}

uint8_t* FramePackPool::next_map() {
    return free_slot().map.get();
}

bool FramePackPool::submit() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) return false;
    const int64_t frame = submitted_++;
    if (threads_.empty()) {
        // One thread: packed here, and written when its slot is needed.
        pack(frame);
        slot_of(frame).packed_frame = frame;
        return true;
    }
    // Waking a thread costs the caller a system call, and more when the
    // machine is virtual; pictures that come slower than they are packed
    // would pay it for each. So the threads are woken once a batch is
    // waiting, or when the caller is about to wait itself.
    if (submitted_ - taken_ >= static_cast<int64_t>(threads_.size()) - 1) wake_packers();
    return true;
}

void FramePackPool::wake_packers() {
    job_ready_.notify_all();
}

bool FramePackPool::finish() {
    if (threads_.empty()) {
        while (written_ < submitted_) write_next(slot_of(written_));
        return !failed_;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    wake_packers();
    slot_free_.wait(lock, [this] { return written_ == submitted_; });
    return !failed_;
}
