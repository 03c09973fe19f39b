// SPDX-License-Identifier: MIT
#include "tools/commands/command_table.h"

#include <cstring>

namespace {

// A new user starts with the demo, looks inside files, then makes and
// converts them.
constexpr FlitoolCommand COMMANDS[] = {
    {"demo", "[--force] DIR", "Writes the bundled demo animation and its tune.",
     "  DIR             folder for demo.fli and demo.voc, made when missing\n"
     "  --force         replace a demo.fli or demo.voc there that is not an FLI file or a voice\n",
     flitool_demo},
    {"info", "[--json] FILE",
     "Lists an FLI or FLC file's header, frame records, ring frame, play time and oddities.",
     "  FILE            the animation to look at: FLI or FLC, any size; a last line\n"
     "                  \"unplayable: REASON\" gives what keeps it from playing, in the words\n"
     "                  every other command uses\n"
     "  --json          the same as one JSON object\n",
     flitool_info},
    {"dump", "FILE > STATES", "Writes the decoder's state after every frame record to standard output.",
     "  FILE            the animation to decode: FLI or FLC, any size\n"
     "  STATES          standard output, per record in file order: width x height pixel bytes\n"
     "                  (64,000 for 320 x 200), then 768 colour-map bytes in the file's own\n"
     "                  levels (6-bit for FLI, 8-bit for FLC); a 15-, 16- or 24-bit file gives\n"
     "                  width x height pixels of 2 bytes (little-endian words) or 3 (blue,\n"
     "                  green, red) and no colour map\n",
     flitool_dump},
    {"make", "[OPTIONS] OUT.fli|OUT.flc INPUT...", "Makes an FLI or FLC animation from image files.",
     "  OUT.fli         an FLI file: 320 x 200, 6-bit colour levels, speed in clock steps\n"
     "  OUT.flc         an FLC file: the pictures' own size (all the same) up to 4096 x 4096,\n"
     "                  8-bit colour levels, speed in milliseconds, square pixels;\n"
     "                  an existing output that is not an animation (a forgotten output\n"
     "                  name) is kept unless --force is given\n"
     "  INPUT...        PNG or JPEG files, one frame each in order, or one animated GIF\n"
     "  --speed N       FLI: frame interval in steps of 65 clock units (about 13.95 ms), 0 to 504;\n"
     "                  default 5 (14.3 frames a second), or a GIF's own frame delays, kept by\n"
     "                  showing a picture for several frames at one speed (a note gives the\n"
     "                  timing error when it is more than 1% of a delay)\n"
     "  --delay-ms N    FLC: frame interval in milliseconds, 1 to 60000; default 70, or a GIF's\n"
     "                  own frame delays, kept exactly by showing a picture for several frames\n"
     "                  at a speed that divides them all (a note says so)\n"
     "  --fps F         FLC: frames a second, 0.02 to 1000 (the interval rounded to whole ms)\n"
     "  --size WxH      FLC: the frame size, 1 to 4096 a side (with --fit, pictures are scaled to it)\n"
     "  --fit           scale pictures of any size to fit the frame (FLI: 320 x 200; FLC: --size\n"
     "                  or the first picture's size), centred on black\n"
     "  --pixel-aspect crt|square\n"
     "                  FLI, with --fit: keep shapes as the 4:3 screen shows them (crt, the\n"
     "                  default) or pixel for pixel (square)\n"
     "  --dither        spread each colour's error to its neighbours (for smooth gradients)\n"
     "  --threads N     compress frames on N threads, 1 to 64; the file is the same whatever N;\n"
     "                  default one per core up to 2 for pictures of 262,144 pixels or more\n"
     "                  (such as 640 x 480), else one\n"
     "  --force         replace the output whatever it is\n",
     flitool_make},
    {"export", "[OPTIONS] FILE OUT", "Writes an animation's frames as image files or a video.",
     "  FILE            the animation to export: FLI or FLC, any size\n"
     "  OUT             OUT.gif: one pass as an animated GIF with the file's timing, no image\n"
     "                  shorter than the 2/100 s browsers show (faster frames are left out);\n"
     "                  OUT.png with --frame N: that frame alone;\n"
     "                  any other name without an extension, or a folder: frame_0001.png ...;\n"
     "                  OUT.mp4, OUT.mkv, OUT.webm or OUT.mov: a video as trelk shows it;\n"
     "                  -: standard output (a file or a pipe), as --to says\n"
     "  --frame N       only frame N (1 for the first)\n"
     "  --sheet SHEET.png\n"
     "                  also a contact sheet of numbered thumbnails in the shape the player\n"
     "                  shows (OUT may then be left out)\n"
     "  --strict        write nothing when a frame cannot be read (default: keep the frames before it)\n"
     "  --max-frames N  only the first N frames\n"
     "  --fps F         frames a second, 0.001 to 1000, in place of the file's speed (a file of\n"
     "                  speed 0 has no times to export without it or --speed)\n"
     "  --speed N       frame interval in FLI steps of about 13.95 ms, 1 to 32767, in place of\n"
     "                  the file's speed\n"
     "  --to EXT        many files at once: flitool export --to EXT FILE... FOLDER writes\n"
     "                  FOLDER/NAME.EXT for each FILE (EXT gif, mp4, mkv, webm or mov), the other\n"
     "                  options for each; a file already there is kept and counts as failed.\n"
     "                  With OUT - it names what standard output gets: gif (the default), mkv\n"
     "                  or webm (MP4 and MOV files cannot be written in one pass)\n"
     "  -j, --jobs N    with --to, N exports at once (default: one per core)\n"
     "  --force         replace an existing OUT or SHEET.png of another kind than is written\n"
     "                  (without it only a GIF, a PNG or a video file is replaced)\n"
     "Video options:\n"
     "  --voice SOUND   the voice, a VOC, WAV, FLAC, Ogg or MP3 file: the animation loops for as\n"
     "                  long as it sounds, as trelk plays it\n"
     "  --loops N       without a voice, N passes (default 1)\n"
     "  --max-frames N  the video ends where frame N+1 would be shown, the voice with it\n"
     "  --max-seconds S the video and the voice end after S seconds; a video longer than\n"
     "                  24 hours is refused unless one of these two bounds it\n"
     "  --size WxH      the picture's size (default for 320 x 200 FLI: 1600x1200, each pixel 5 x 6;\n"
     "                  other files: whole blocks of the pixel's shape, at least 1200 lines)\n"
     "  --native        the file's own size, its pixel shape in the sample aspect ratio (5:6 for\n"
     "                  320 x 200 FLI, so players show 4:3)\n"
     "  --pixel-aspect file|crt|square\n"
     "                  as the file says (the default: 4:3 for 320 x 200 FLI, else square unless an\n"
     "                  FLC's aspect fields say otherwise), a 4:3 screen's shape, or square pixels\n"
     "  --lossless      lossless video and sound\n"
     "  --crf N         the encoder's quality setting\n"
     "  --preset NAME   the encoder's speed preset\n",
     flitool_export},
    {"play", "[OPTIONS] FILE [SOUND]",
     "Plays an FLI or FLC file full screen (or in a window), with or without sound.",
     "  FILE            the animation: FLI or FLC, any size\n"
     "  SOUND           a VOC, WAV, FLAC, Ogg or MP3 file: the animation loops for as long as it\n"
     "                  sounds, as trelk plays it\n"
     "  --speed N       frame interval in FLI steps of about 13.95 ms, in place of the file's\n"
     "  --fps F         frames a second, in place of the file's speed\n"
     "  --loop N        N passes of the animation, or with a sound N plays of the sound with the\n"
     "                  animation looping beside it (default: once through the sound, or without\n"
     "                  one until quit)\n"
     "  --start S       start S seconds in\n"
     "  --fullscreen    the full screen (the default)\n"
     "  --window        a window instead of the full screen\n"
     "  --scale N       a window N times the picture's shown size\n"
     "  --pixel-aspect 4:3|square\n"
     "                  the picture's shape: filling a 4:3 screen, or square pixels; by default\n"
     "                  320 x 200 is shown at 4:3 as trelk shows it, other sizes with square\n"
     "                  pixels unless an FLC file's aspect fields say otherwise\n"
     "  --no-audio      leave the sound out: the animation plays as it does without one\n"
     "  --volume N      the sound at N percent, 0 to 100 (default 100)\n"
     "  -q, --quiet     no notes on standard output (volume, screenshots written)\n"
     "Keys: Space or P pause and resume, . and , one frame on or back while paused,\n"
     "  Right / Left a second on or back, Home from the start, M mute, 9 / 0 volume down / up,\n"
     "  S a PNG of the picture in the working folder (NAME_frameNNNN.png), F, F11 or Alt+Enter\n"
     "  full screen or window, Escape or Q quit. Ctrl-C quits with status 130.\n",
     flitool_play},
    {"thumbnail", "[-s SIZE] [--force] FILE OUT.png|OUT.jpg",
     "Writes a small picture of an animation, as file managers show it.",
     "  FILE            the animation: FLI or FLC, any size\n"
     "  OUT.png         the picture: the first frame that is not all one colour, in the shape\n"
     "                  the animation is shown in (4:3 for 320 x 200 FLI)\n"
     "  OUT.jpg         the same picture as a JPEG\n"
     "  -s, --size SIZE its longer side at most SIZE pixels (default 128; a smaller animation\n"
     "                  keeps its own size)\n"
     "  --force         replace an existing OUT that is not a PNG (or a JPEG for OUT.jpg)\n",
     flitool_thumbnail},
    {"voc", "[--json] FILE.voc [OUT.wav|OUT.flac]", "Lists a voice file's blocks, or writes its sound.",
     "  FILE.voc        the Creative Voice File to read\n"
     "  OUT.wav         the sound as 16-bit PCM WAV\n"
     "  OUT.flac        the sound as 16-bit FLAC\n"
     "  --json          the block listing as one JSON object\n"
     "  --max-seconds S only the first S seconds of sound; a sound longer than 24 hours is\n"
     "                  refused without it\n"
     "  --force         replace an existing OUT that is not a WAV (or a FLAC for OUT.flac)\n",
     flitool_voc},
};

}  // namespace

// The span looks straight into the constant table, so it stays valid for the whole run and the
// caller frees nothing. Its order is the order of the entries in COMMANDS. An entry is filled by
// position (name, usage, summary, help, run), and the first four are all strings, so the compiler
// would not notice two of them swapped. The summary carries no newline and the help ends with one,
// because command_print_help puts a blank line after the first and adds nothing after the second.
std::span<const FlitoolCommand> flitool_commands() {
    // The length comes from the array's type, so a new entry needs no count changed here.
    return COMMANDS;
}

// Matches the whole name, case included: "dump" finds its entry, while "Dump" and "dum" give
// nullptr. `name` must not be null, since strcmp reads it. The result points into the constant
// table, so it can be kept and is not to be freed.
const FlitoolCommand* flitool_find_command(const char* name) {
    // The loop variable has to be a reference: the address returned below would otherwise be that
    // of a copy that ends with the loop. If two entries shared a name, the first would be found.
    for (const FlitoolCommand& command : COMMANDS) {
        // strcmp compares the characters; == on two char pointers would compare addresses, and a
        // name from argv has a different address from the table's literal.
        if (std::strcmp(command.name, name) == 0) return &command;
    }
    // An unknown name is an ordinary result that callers have to test for: command_print_help then
    // prints nothing, and command_usage_error puts "..." in place of the usage.
    return nullptr;
}
