// SPDX-License-Identifier: MIT
#include "player/run_sequence.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "anim/fli_format.h"
#include "anim/play.h"
#include "pcsvc/file_services.h"
#include "pcsvc/pc_video.h"
#include "pcsvc/voice_kit.h"
#include "platform/console/console.h"
#include "platform/pc.h"
#include "platform/voice/voice_driver.h"
#include "voc/voc_format.h"

char fli_path[PATH_BUFFER_SIZE];
char voc_path[PATH_BUFFER_SIZE];

namespace {

constexpr uint16_t READ_ONLY = 0;

// Driver codes that come without a DOS error: output already running, disk full.
bool driver_error_has_dos_error(uint16_t code) {
    return code != VOICE_ERR_BUSY && code != VOICE_ERR_DISK_FULL;
}

void print_usage() {
    console_print(
        "TRELK -- Orvane FLI/VOC Player\n"
        "usage: trelk ANIMATION.FLI VOICE.VOC\n"
        "Plays the voice file and shows the animation full-screen beside it,\n"
        "looping the animation for as long as the voice sounds.\n"
        "Press Escape or close the window to stop early.\n");
}

// Copies a command-line name whole, or refuses it when the host could not
// open a path that long anyway.
bool store_path(const char* name, char* buffer) {
    const size_t length = std::strlen(name);
    if (length >= static_cast<size_t>(PATH_BUFFER_SIZE)) {
        console_print("File name too long (more than %d characters)\n", PATH_BUFFER_SIZE - 1);
        return false;
    }
    std::memcpy(buffer, name, length + 1);
    return true;
}

// Escape or closing the window: silence the voice, and the play loop's stop
// test ends the run the ordinary way.
void stop_voice_on_quit() {
    voice_stop_output();
}

// Whether the file's first `count` bytes could be read into `head`.
bool read_head(const char* name, uint8_t* head, int32_t count) {
    const FileHandle handle = file_open(name, READ_ONLY);
    if (handle == 0) return false;
    const bool read = file_read(handle, head, count) == count;
    file_close(handle);
    return read;
}

// Every FLIC variant starts like an FLI file with its own magic word at
// offset 4. The magic word of the file, or 0 when it cannot be read.
constexpr int32_t MAGIC_OFFSET = 4;

uint16_t animation_magic(const char* name) {
    uint8_t head[MAGIC_OFFSET + 2];
    if (!read_head(name, head, sizeof head)) return 0;
    return static_cast<uint16_t>(head[MAGIC_OFFSET] | head[MAGIC_OFFSET + 1] << 8);
}

// The player shows FLI files only. The name of an FLC or FLX file's
// variant, or null for any other file.
const char* flc_variant_name(const char* name) {
    const uint16_t magic = animation_magic(name);
    return magic == FLC_FILE_MAGIC ? "FLC" : magic == FLX_FILE_MAGIC ? "FLX" : nullptr;
}

bool looks_like_animation(const char* name) {
    const uint16_t magic = animation_magic(name);
    return magic == FLI_FILE_MAGIC || magic == FLC_FILE_MAGIC || magic == FLX_FILE_MAGIC;
}

bool looks_like_voice(const char* name) {
    uint8_t head[VOC_HEADER_BYTES];
    VocHeader header{};
    return read_head(name, head, sizeof head) && voc_check_header(head, sizeof head, header);
}

// A voice that does not start may be the animation given first.
void explain_voice_error(const char* voice_name) {
    if (looks_like_voice(fli_path) && looks_like_animation(voice_name)) {
        std::fprintf(stderr,
                     "trelk: %s looks like a voice file and %s like an animation; "
                     "the animation comes first: trelk ANIMATION.FLI VOICE.VOC\n",
                     fli_path, voice_name);
    }
}

// Standard output has the library's text; standard error gets one line more
// where the host knows why, or where another program of ours plays the file.
void explain_animation_error(ErrCode result, int open_reason) {
    if (result == ERR_NO_FILE && open_reason != ENOENT) {
        std::fprintf(stderr, "trelk: can't open animation file %s: %s\n", fli_path,
                     open_reason != 0 ? std::strerror(open_reason) : "not a readable file");
    } else if (const char* variant = result == ERR_NOT_FLI ? flc_variant_name(fli_path) : nullptr) {
        std::fprintf(stderr, "trelk: %s is an %s file, which trelk does not show; flitool play plays it\n",
                     fli_path, variant);
    }
}

}  // namespace

int16_t voice_playing(int16_t, int16_t, int16_t) {
    return voice_status.load() != 0 ? 1 : 0;
}

ErrCode play_until_voice_ends(const char* name) {
    return anim_play_until(name, -1, voice_playing);
}

void report_driver_error() {
    const uint16_t code = voice_driver_error();
    console_print("Driver error = %2d\n", code);
    if (driver_error_has_dos_error(code)) console_print("DOS error = %2d\n", voice_dos_error());
}

int play_animation_screen() {
    const uint16_t saved_mode = video_get_mode();
    video_set_mode(VIDEO_MODE_13H);
    if (video_get_mode() != VIDEO_MODE_13H) {
        console_print("Not a vga/mcga display\n");
        return EXIT_RUN_FAILED;
    }
    errno = 0;
    const ErrCode result = play_until_voice_ends(fli_path);
    // A file that does not open fails before anything else touches errno.
    const int open_reason = errno;
    video_set_mode(saved_mode);
    if (result < 0) {
        console_print("%s\n", anim_error_text(result));
        explain_animation_error(result, open_reason);
        return EXIT_RUN_FAILED;
    }
    return EXIT_RUN_OK;
}

int play_with_voice(const char* name) {
    errno = 0;
    const FileHandle handle = file_open(name, READ_ONLY);
    if (handle == 0) {
        // Nothing goes to standard output here; the one line on standard
        // error says why nothing was shown.
        const int reason = errno;
        std::fprintf(stderr, "trelk: can't open voice file %s: %s\n", name,
                     reason != 0 ? std::strerror(reason) : "not a readable file");
        return EXIT_RUN_FAILED;
    }
    voice_set_speaker(1);
    if (voice_start_file(handle) != 0) {
        // The handle stays open; it goes when the process ends.
        console_print("Open %s file error\n", name);
        explain_voice_error(name);
        return EXIT_RUN_FAILED;
    }
    pc_set_quit_handler(stop_voice_on_quit);
    const int status = play_animation_screen();
    file_close(handle);
    return status;
}

int trelk_run(int argc, char** argv) {
    if (argc < 3) {
        print_usage();
        return EXIT_RUN_USAGE;
    }
    const char* card = nullptr;
    if (!voice_card_setting_valid(card)) {
        std::fprintf(stderr, "trelk: TRELK_SB_FILTER must be none, sb1, sb2 or sbpro, not \"%s\"\n", card);
        return EXIT_RUN_FAILED;
    }
    pc_power_on();
    // Only a terminal gets the screen set up; piped output holds just the
    // messages. Its colours are put back however the run ends.
    const bool screen_prepared = console_prepare_text_screen();
    const int status = run_voice_and_animation(argv[1], argv[2]);
    pc_power_off();
    if (screen_prepared) console_restore_attributes();
    return status;
}

int run_voice_and_animation(const char* fli_name, const char* voc_name) {
    if (!store_path(fli_name, fli_path) || !store_path(voc_name, voc_path)) return EXIT_RUN_FAILED;

    sb_base_port = SB_BASE_PORT;
    if ((sb_detect_card() & SB_FOUND_DSP) == 0) {
        console_print("Sound Blaster card not found\n");
        return EXIT_RUN_FAILED;
    }
    if (sb_find_irq() == 0) {
        console_print("Interrupt error\n");
        return EXIT_RUN_FAILED;
    }
    if (voice_init(VOICE_BUFFER_UNITS) != 0) {
        report_driver_error();
        return EXIT_RUN_FAILED;
    }
    const int status = play_with_voice(voc_path);
    voice_terminate();
    return status;
}
