/*
 * Packs pictures into records on worker threads and hands the records to the write callback in
 * frame order, on the caller's own thread. For each frame the caller fills next_pixels() and
 * next_map(), then calls submit(); finish() writes what is still waiting. Slots are reused, and
 * each picture stays in place until the frame after it has been packed against it. The mutex
 * guards the counts of submitted and taken frames and the packed marks, while the written count
 * and the failure flag belong to the calling thread. With one thread no worker starts, and
 * submit() packs and writes by itself.
 */
#include "tools/media/frame_pack_pool.h"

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

// The core count may be reported as 0, which the clamp turns into 1. Even a requested number is
// lowered until the slots fit in PACK_MEMORY_BYTES: 4 threads need 10 slots, 3 need 8. One thread
// is kept whatever the size.
int32_t pack_thread_count(int32_t requested, size_t picture_bytes, size_t record_bytes) {
    const auto cores = static_cast<int32_t>(std::thread::hardware_concurrency());
    int32_t threads = requested > 0 ? requested : std::clamp(cores, 1, PACK_THREADS_DEFAULT_MAX);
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
    // Workers start last, since they use the slots as soon as they run.
    if (threads <= 1) return;
    for (int32_t k = 0; k < threads; ++k) threads_.emplace_back([this] { work(); });
}

FramePackPool::~FramePackPool() {
    {
        // Set under the lock so that a worker about to sleep cannot miss the wake-up. Frames not
        // yet taken are dropped, so finish() has to come first.
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    job_ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

// Runs without the lock: the picture before was complete when this frame was submitted, and
// free_slot() does not give it out again until this frame's record is written. Frame 0 gets null
// for the picture and map before it.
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
        // Taken under the lock, so each frame goes to one worker; the packing itself runs unlocked
        // and may end out of order.
        const int64_t frame = taken_++;
        lock.unlock();
        pack(frame);
        lock.lock();
        slot_of(frame).packed_frame = frame;
        record_ready_.notify_all();
    }
}

bool FramePackPool::write_oldest() {
    Slot& slot = slot_of(written_);
    {
        std::unique_lock<std::mutex> lock(mutex_);
        record_ready_.wait(lock, [&] { return slot.packed_frame == written_; });
    }
    // After a failed write nothing more is written, but frames are still waited for and counted,
    // so the loops that call this come to an end.
    if (!failed_ && !write_(slot.record.get(), slot.length)) failed_ = true;
    ++written_;
    return !failed_;
}

// With 10 slots the reach is 8: before frame 10 reuses the slot of frame 0, frames 0 and 1 must be
// written, as frame 1 was packed against frame 0.
FramePackPool::Slot& FramePackPool::free_slot() {
    // The slot of frame `submitted_` last held the picture of a frame whose
    // next frame packed against it; that one's record must be written.
    const auto reach = static_cast<int64_t>(slots_.size()) - 2;
    while (written_ < submitted_ - reach) write_oldest();
    return slot_of(submitted_);
}

// Gives the same slot as next_map() until submit() moves on, and may block while older records are
// packed and written.
uint8_t* FramePackPool::next_pixels() {
    return free_slot().pixels.get();
}

uint8_t* FramePackPool::next_map() {
    return free_slot().map.get();
}

bool FramePackPool::submit() {
    if (failed_) return false;
    const int64_t frame = submitted_;
    if (threads_.empty()) {
        pack(frame);
        slot_of(frame).packed_frame = frame;
        ++submitted_;
        return write_oldest();
    }
    {
        // Raising the count under the lock is what hands the filled picture to a worker; the
        // caller must not touch it afterwards.
        const std::lock_guard<std::mutex> lock(mutex_);
        ++submitted_;
    }
    job_ready_.notify_one();
    return true;
}

bool FramePackPool::finish() {
    while (written_ < submitted_) write_oldest();
    return !failed_;
}
