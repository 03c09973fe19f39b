// SPDX-License-Identifier: MIT
#include "tools/play/player.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/display/sdl_video_driver.h"
#include "tools/play/play_animation.h"
#include "tools/play/play_interrupt.h"
#include "tools/play/play_keys.h"
#include "tools/play/play_screenshot.h"
#include "tools/play/play_sound.h"
#include "tools/play/play_timeline.h"
#include "tools/play/play_window.h"
#include "tools/play/play_x_errors.h"

namespace {

// The shortest interval played: a speed of 0 means "as fast as it can" in
// the file, which here is one frame a millisecond, still waited for.
constexpr double INTERVAL_MIN_S = 0.001;
// The loop wakes at least this often to notice the end of the sound.
constexpr double SOUND_POLL_S = 0.05;
// Left and Right move this far, or a frame when frames are further apart.
constexpr double SEEK_STEP_S = 1.0;
// 9 and 0 change the volume by this many percent, within 0 to 100.
constexpr int32_t VOLUME_STEP = 10;

// Returns the exit status, so that a caller can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "flitool play: %s\n", message.c_str());
    return 1;
}

// Counts from an arbitrary start, so only differences between two readings mean anything.
double seconds_now() {
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

// Declared in play_run() ahead of the sound and the window, so SDL_Quit() runs after both are
// destroyed, on every return.
struct SdlSession {
    bool ok;
    explicit SdlSession(Uint32 systems) : ok(SDL_Init(systems) == 0) {}
    ~SdlSession() { SDL_Quit(); }
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;
};

// Borrows all it is given, so those objects must outlive it. `sound` is null for a silent play,
// and each use of it tests for that.
class Player {
public:
    Player(const PlaySettings& settings, PlayAnimation& animation, PlayWindow& window, PlaySound* sound)
        : settings_(settings), animation_(animation), window_(window), sound_(sound) {}

    // Each round ticks the timeline, shows a frame if it moved, then sleeps until the next change
    // or an event. Gives 1 when a frame cannot be read, otherwise 0.
    int run() {
        double interval =
            settings_.interval_s >= 0 ? settings_.interval_s : flic_frame_seconds(&animation_.info());
        // Besides limiting the speed, this keeps the interval above zero, by which the timeline's
        // seek divides.
        interval = std::max(interval, INTERVAL_MIN_S);
        window_.present(animation_.picture(), animation_.info().variant);
        // With sound, the passes go on for as long as it lasts.
        timeline_ = play_timeline_begin(animation_.info().frames, interval, sound_ ? 0 : settings_.passes,
                                        seconds_now());
        if (sound_ != nullptr) sound_->set_volume(volume_);
        // Done while the sound device is still paused, so the beginning is not heard before the
        // jump.
        if (settings_.start_s > 0 && !seek_to(settings_.start_s)) return 1;
        if (sound_ != nullptr) sound_->set_paused(false);
        while (!quit_) {
            const double now = seconds_now();
            if (play_timeline_tick(timeline_, now) && !show_position()) return 1;
            // Tested after the tick, because the tick that finishes the timeline returns false and
            // shows nothing. With sound the timeline is endless, and the sound's end stops the
            // loop.
            if (timeline_.finished || (sound_ != nullptr && sound_->ended())) break;
            // No frame falls due while paused, so one second is just an idle wait; a key still
            // ends it at once.
            double wait = timeline_.paused ? 1.0 : play_timeline_wait_s(timeline_, now);
            if (sound_ != nullptr && !timeline_.paused) wait = std::min(wait, SOUND_POLL_S);
            SDL_Event event;
            // Rounded up: 0.4 ms left becomes 1 ms, where rounding down would give 0 and spin
            // until the frame is due.
            if (SDL_WaitEventTimeout(&event, static_cast<int>(std::ceil(wait * 1000.0))) == 0) continue;
            do {
                // Empties the queue before the next tick, so a burst of events is not spread over
                // several frames.
                if (!handle(event)) return 1;
            } while (!quit_ && SDL_PollEvent(&event) != 0);
        }
        return 0;
    }

    // The quit came from a signal: what a shell expects of a program it interrupted.
    static int status_after_quit(int status) {
        // A signal takes precedence over the status of the run: signal 2 gives 130, even after a
        // failure.
        const int signal = PlayInterrupt::signal_number();
        return signal != 0 ? 128 + signal : status;
    }

private:
    // Sound and picture to `elapsed_s` after the start.
    bool seek_to(double elapsed_s) {
        // The timeline keeps the time within the play, and the sound is sent to that result rather
        // than to the request, so the two stay together.
        const double reached = play_timeline_seek(timeline_, elapsed_s, seconds_now());
        if (sound_ != nullptr) sound_->seek(reached);
        return show_position();
    }

    bool seek_by(double seconds) {
        // Only the sign of `seconds` counts. With frames 2.5 s apart, -1 gives a step of -2.5, as
        // a shorter one could land on the frame already shown.
        const double step = std::copysign(std::max(SEEK_STEP_S, timeline_.interval_s), seconds);
        return seek_to(play_timeline_elapsed_s(timeline_, seconds_now()) + step);
    }

    void change_volume(int32_t change) {
        if (sound_ == nullptr) return;
        // Held at the ends: 95 and a step of 10 give 100.
        volume_ = std::clamp(volume_ + change, 0, 100);
        // Changing the volume also ends a mute, so the key is heard to work.
        muted_ = false;
        sound_->set_muted(false);
        sound_->set_volume(volume_);
        note("volume " + std::to_string(volume_) + "%");
    }

    void toggle_mute() {
        if (sound_ == nullptr) return;
        muted_ = !muted_;
        // `volume_` is left alone, so ending the mute brings back and reports the same level.
        sound_->set_muted(muted_);
        note(muted_ ? "muted" : "volume " + std::to_string(volume_) + "%");
    }

    // A line on standard output for what a key did, unless asked for quiet.
    void note(const std::string& text) const {
        // Silences only these notes; errors go through fail() to standard error regardless.
        if (settings_.quiet) return;
        std::printf("flitool play: %s\n", text.c_str());
        std::fflush(stdout);
    }

    bool show_position() {
        std::string error;
        // The reason is printed here, so callers only pass the false on until run() returns 1.
        if (!animation_.show(timeline_.position, &error)) {
            fail(error);
            return false;
        }
        window_.present(animation_.picture(), animation_.info().variant);
        return true;
    }

    // False when the animation cannot be read on.
    bool handle(const SDL_Event& event) {
        if (event.type == SDL_QUIT) {
            // Only sets the flag: true here means no failure, and run() leaves its loop by
            // `quit_`.
            quit_ = true;
            return true;
        }
        if (event.type == SDL_WINDOWEVENT || event.type == SDL_RENDER_TARGETS_RESET) {
            // Shown, uncovered, resized, moved: what is on screen may be gone.
            window_.redraw();
            return true;
        }
        if (event.type == SDL_RENDER_DEVICE_RESET) {
            window_.present(animation_.picture(), animation_.info().variant);
            return true;
        }
        if (event.type != SDL_KEYDOWN) return true;
        const SDL_Keysym& key = event.key.keysym;
        const double now = seconds_now();
        switch (play_key_action(key.sym, key.mod, event.key.repeat != 0)) {
            case PlayAction::QUIT:
                quit_ = true;
                break;
            case PlayAction::PAUSE:
                play_timeline_toggle_pause(timeline_, now);
                // Follows the timeline's new state instead of toggling its own, so picture and
                // sound cannot end up opposite.
                if (sound_ != nullptr) sound_->set_paused(timeline_.paused);
                break;
            case PlayAction::STEP_FORWARD:
                // False while playing, and then no frame is read or drawn.
                if (play_timeline_step_forward(timeline_)) return show_position();
                break;
            case PlayAction::STEP_BACK:
                if (play_timeline_step_back(timeline_)) return show_position();
                break;
            case PlayAction::SEEK_FORWARD:
                return seek_by(1);
            case PlayAction::SEEK_BACK:
                return seek_by(-1);
            case PlayAction::MUTE:
                toggle_mute();
                break;
            case PlayAction::VOLUME_DOWN:
                change_volume(-VOLUME_STEP);
                break;
            case PlayAction::VOLUME_UP:
                change_volume(VOLUME_STEP);
                break;
            case PlayAction::FROM_START:
                // Leaves the paused flag as it is: a paused play shows frame 1 and waits.
                play_timeline_restart(timeline_, now);
                if (sound_ != nullptr) sound_->restart();
                return show_position();
            case PlayAction::SCREENSHOT:
                screenshot();
                break;
            case PlayAction::FULL_SCREEN:
                window_.toggle_full_screen();
                break;
            case PlayAction::NONE:
                break;
        }
        return true;
    }

    void screenshot() {
        const std::string name = play_screenshot_name(settings_.animation, animation_.position());
        std::string error;
        if (play_screenshot_write(name, animation_.picture(), animation_.info().variant, &error)) {
            note("wrote " + name);
        } else {
            // A screenshot that cannot be written is reported, but the play goes on.
            fail(error);
        }
    }

    const PlaySettings& settings_;
    PlayAnimation& animation_;
    PlayWindow& window_;
    PlaySound* sound_;
    PlayTimeline timeline_{};
    // Reads `settings_`, which must stay declared above it, as members are initialised in order of
    // declaration.
    int32_t volume_ = settings_.volume;
    bool muted_ = false;
    bool quit_ = false;
};

}  // namespace

// The animation is opened before SDL starts, so an unreadable file fails without touching the
// display. The objects made after `sdl` are destroyed before it.
int play_run(const PlaySettings& settings) {
    PlayAnimation animation;
    std::string error;
    if (!animation.open(settings.animation, &error)) return fail(error);
    // Audio is started only when there is a sound, so a silent play does not depend on an audio
    // driver.
    const Uint32 systems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | (settings.sound.empty() ? 0 : SDL_INIT_AUDIO);
    play_window_set_hints();
    play_x_errors_forgive_lost_messages();
    SdlSession sdl(systems);
    if (!sdl.ok) return fail(std::string("SDL: ") + SDL_GetError());
    const PlayInterrupt interrupt;
    // SDL can start successfully on a driver that has no visible windows, so success above is not
    // enough.
    if (!sdl_video_driver_shows_windows()) {
        return fail(std::string("no window can be opened: no display answered (SDL's ") +
                    SDL_GetCurrentVideoDriver() + " driver shows nothing; SDL_VIDEODRIVER names another)");
    }
    std::unique_ptr<PlaySound> sound;
    if (!settings.sound.empty()) {
        sound = std::make_unique<PlaySound>();
        // A sound needs a definite number of plays, so 0, endless for the timeline, becomes one
        // play here. With 3 passes the sound is played three times, and its end finishes the run.
        if (!sound->open(settings.sound, std::max(settings.passes, 1), &error)) return fail(error);
    }
    PlayWindow window;
    PlayWindowSettings shape{
        std::filesystem::path(settings.animation).filename().string() + " - flitool play",
        play_view_shown_size(animation.info(), settings.aspect), !settings.window, settings.scale};
    if (!window.open(shape, animation.info(), &error)) return fail(error);
    Player player(settings, animation, window, sound.get());
    return Player::status_after_quit(player.run());
}
