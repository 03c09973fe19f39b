// SPDX-License-Identifier: MIT
#include "anim/play.h"

#include "anim/fli_format.h"
#include "anim/reader.h"
#include "pcsvc/file_services.h"
#include "pcsvc/pc_timer.h"

namespace {

// The wait before a frame: the stop test, then the clock, again and again
// until the deadline is reached (a signed comparison, so a deadline behind
// the last frame's time has already passed). Gives the reading that ended
// the wait, or false when the stop test ended the play.
bool wait_for_deadline(int64_t deadline, int16_t frame_number, int16_t frame_count, int16_t pass_count,
                       StopTest stop_test, int32_t* clock_value) {
    for (;;) {
        if (stop_test(frame_number, frame_count, pass_count) == 0) return false;
        *clock_value = clock_read();
        const int64_t units_left = deadline - *clock_value;
        if (units_left <= 0) return true;
        clock_yield(units_left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(units_left));
    }
}

// A header whose frame count is 0 makes passes of nothing: the play shows
// nothing after the first frame, and the stop test still decides when it
// ends. It sees the one frame shown and no completed pass.
void idle_until_stopped(int16_t frame_count, StopTest stop_test) {
    constexpr int16_t FRAMES_SHOWN = 1;
    while (stop_test(FRAMES_SHOWN, frame_count, 0) != 0) {
        clock_read();
        clock_yield(CLOCK_UNITS_PER_SPEED);
    }
}

}  // namespace

ErrCode anim_play_until(const char* name, int16_t speed, StopTest stop_test) {
    clock_start();
    FliHeader header;
    const int16_t opened = anim_open(name, &header);
    if (opened < 0) return opened;
    const auto handle = static_cast<FileHandle>(opened);
    const auto frame_count = static_cast<int16_t>(header.frames);

    if (stop_test(0, frame_count, 0) == 0) {
        file_close(handle);
        return ERR_OK;
    }
    ErrCode result = anim_next_frame(handle);
    if (result != ERR_OK) {
        file_close(handle);
        return result;
    }
    if (header.frames == 0) {
        idle_until_stopped(frame_count, stop_test);
        file_close(handle);
        return ERR_OK;
    }
    const int32_t ring_position = file_tell(handle);
    int32_t last_frame_time = clock_read();

    // Held in 32 bits, so speeds beyond what 16 bits of clock units can hold
    // keep their true, longer interval.
    const int32_t interval = int32_t{speed < 0 ? header.speed : speed} * CLOCK_UNITS_PER_SPEED;
    int16_t frame_number = 0;
    int16_t pass_count = 0;
    for (;;) {
        file_seek(handle, ring_position, SEEK_FROM_START);
        for (uint16_t index = 0; index < header.frames; ++index) {
            ++frame_number;
            int32_t now = 0;
            if (!wait_for_deadline(int64_t{last_frame_time} + interval, frame_number, frame_count, pass_count,
                                   stop_test, &now)) {
                file_close(handle);
                return result;
            }
            last_frame_time = now;
            result = anim_next_frame(handle);
            if (result != ERR_OK) {
                file_close(handle);
                return result;
            }
        }
        ++pass_count;
    }
}

int16_t play_once_test(int16_t frame_number, int16_t frame_count, int16_t /*pass_count*/) {
    return frame_number < frame_count ? 1 : 0;
}

ErrCode anim_play_once(const char* name) {
    return anim_play_until(name, -1, play_once_test);
}
