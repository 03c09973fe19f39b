// SPDX-License-Identifier: MIT
#include "platform/voice/detail/voice_close.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// Runs SDL's close calls on a helper thread and waits on a record both share; the helper is joined
// if it reported in time and detached if not.
bool voice_close_within(SDL_AudioDeviceID device, bool quit_audio, std::chrono::milliseconds limit) {
    struct Closing {
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
    };
    // Shared, so that a closer left running still has its record.
    const auto closing = std::make_shared<Closing>();
    std::thread closer([closing, device, quit_audio] {
        if (device != 0) SDL_CloseAudioDevice(device);
        if (quit_audio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // Locked only after SDL returns; held earlier, it would keep the wait from ending at its
        // limit.
        const std::lock_guard<std::mutex> guard(closing->lock);
        closing->done = true;
        closing->changed.notify_all();
    });
    std::unique_lock<std::mutex> guard(closing->lock);
    const bool done = closing->changed.wait_for(guard, limit, [&] { return closing->done; });
    guard.unlock();
    if (done) {
        closer.join();
    } else {
        // Destroying a joinable std::thread would terminate the process.
        closer.detach();
    }
    return done;
}
