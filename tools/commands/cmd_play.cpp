// SPDX-License-Identifier: MIT
// flitool play: plays an FLI or FLC file, full screen or in a window, with an
// optional sound.
#include <string>

#include "anim/flic_reader.h"
#include "tools/commands/command_line.h"
#include "tools/commands/command_numbers.h"
#include "tools/commands/command_table.h"
#include "tools/play/player.h"

namespace {

// Reads the options of flitool play into one PlaySettings and hands it to play_run, whose result
// becomes the exit status. Each number is checked against its range before playback can begin, and
// a bad one ends the command with a usage error. Options that are absent leave the defaults of
// PlaySettings in place. Two pairs interact: --speed and --fps set the same interval, and --scale
// turns on the window, so the order of the checks matters.
constexpr long SPEED_MAX = 65535;
constexpr long SCALE_MAX = 16;
constexpr double FPS_MAX = 1000.0;
// About eleven days: any longer start is a slip of the keyboard.
constexpr double START_MAX_S = 1e6;

}  // namespace

int flitool_play(int argc, char** argv) {
    static constexpr CommandOption OPTIONS[] = {{"--speed", "N"},
                                                {"--fps", "F"},
                                                {"--loop", "N"},
                                                {"--window", nullptr},
                                                {"--scale", "N"},
                                                {"--fullscreen", nullptr},
                                                {"--pixel-aspect", "SHAPE"},
                                                {"--no-audio", nullptr},
                                                {"--volume", "N"},
                                                {"--start", "S"},
                                                {"-q", nullptr},
                                                {"--quiet", nullptr}};
    CommandLine line;
    // A status of 0 or more means the command is finished and is its exit status.
    if (const int status = command_line_read(argc, argv, OPTIONS, &line); status >= 0) return status;
    if (line.names.empty() || line.names.size() > 2)
        return command_usage_error("play", "give one animation and at most one sound file");
    PlaySettings settings;
    settings.animation = line.names[0];
    // With --no-audio a second name is still accepted but not stored, so adding the option to a
    // working command line doesn't make it an error.
    if (line.names.size() == 2 && !line.has("--no-audio")) settings.sound = line.names[1];
    // These two are scratch values shared by the options below; each is read only straight after a
    // successful parse has filled it.
    long whole = 0;
    double number = 0;
    if (line.has("--speed") && line.has("--fps"))
        return command_usage_error("play", "give --speed or --fps, not both");
    if (line.has("--speed")) {
        if (!command_whole(line.value("--speed"), 0, SPEED_MAX, &whole))
            return command_usage_error("play", "--speed takes a whole number from 0 to 65535");
        // Both ways of giving the speed end as seconds between frames. A speed of 0 is accepted
        // and gives an interval of 0.
        settings.interval_s = static_cast<double>(whole) * FLI_SPEED_STEP_SECONDS;
    }
    if (line.has("--fps")) {
        // Zero has to be refused here because the rate is a divisor below: 25 frames a second
        // gives 1.0 / 25 = 0.04 seconds.
        if (!command_above_zero(line.value("--fps"), FPS_MAX, &number))
            return command_usage_error("play", "--fps takes a number of frames a second above 0, up to 1000");
        settings.interval_s = 1.0 / number;
    }
    if (line.has("--loop")) {
        if (!command_whole(line.value("--loop"), 1, 1000000, &whole))
            return command_usage_error("play", "--loop takes a number of passes from 1");
        settings.passes = static_cast<int32_t>(whole);
    }
    if (line.has("--start")) {
        // Parsed straight into the settings; that is fine on failure too, since the function
        // returns before the settings are used.
        if (!command_decimal(line.value("--start"), 0, START_MAX_S, &settings.start_s))
            return command_usage_error("play", "--start takes a number of seconds from 0");
    }
    if (line.has("--volume")) {
        if (!command_whole(line.value("--volume"), 0, 100, &whole))
            return command_usage_error("play", "--volume takes a whole number from 0 to 100");
        settings.volume = static_cast<int32_t>(whole);
    }
    settings.quiet = line.has("-q") || line.has("--quiet");
    settings.window = line.has("--window");
    if (line.has("--scale")) {
        if (!command_whole(line.value("--scale"), 1, SCALE_MAX, &whole))
            return command_usage_error("play", "--scale takes a whole number from 1 to 16");
        settings.scale = static_cast<int32_t>(whole);
        // A scale implies a window. This has to be set before the --fullscreen test below, which
        // relies on it to refuse "--fullscreen --scale 2" as well as "--fullscreen --window".
        settings.window = true;
    }
    if (line.has("--fullscreen") && settings.window)
        return command_usage_error("play", "give --fullscreen or a window (--window, --scale), not both");
    if (line.has("--pixel-aspect")) {
        // The shape is matched exactly, and any other word is an error. Without the option the
        // default aspect of the settings stays.
        const std::string& shape = line.value("--pixel-aspect");
        if (shape == "4:3") {
            settings.aspect = PixelAspect::SCREEN_4_3;
        } else if (shape == "square") {
            settings.aspect = PixelAspect::SQUARE;
        } else {
            return command_usage_error("play", "--pixel-aspect takes 4:3 or square");
        }
    }
    return play_run(settings);
}
