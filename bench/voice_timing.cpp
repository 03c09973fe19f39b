// SPDX-License-Identifier: MIT
// The voice driver's timing as the player meets it, over SDL's audio (the
// dummy driver unless SDL_AUDIODRIVER says otherwise): how soon output begins
// after voice_start_file, how long after the last sample was handed to the
// device the status is seen at 0, and how the whole play compares with the
// sound's length, the callbacks that found too little sound ready, and the
// CPU time of the audio side per second of sound.
// Usage: voice_timing [RUNS] (SDL_AUDIODRIVER and TRELK_SB_FILTER as trelk reads them)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "pcsvc/voice_kit.h"
#include "platform/voice/voice_testing.h"
#include "voc/voc_format.h"
#include "voc/voc_write.h"

namespace {

struct Figures {
    std::vector<double> start_ms, end_after_last_ms, play_minus_sound_ms, underruns;
};

double seconds_of(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time of every thread but this one (which polls the status): the
// feeder and SDL's audio threads, the ended ones included.
double audio_cpu_seconds() {
    rusage all{}, main_thread{};
    getrusage(RUSAGE_SELF, &all);
    getrusage(RUSAGE_THREAD, &main_thread);
    return seconds_of(all) - seconds_of(main_thread);
}

double ms(int64_t nanoseconds) {
    return static_cast<double>(nanoseconds) / 1e6;
}

void summary(const char* what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::printf("%-46s min %7.2f  median %7.2f  p95 %7.2f  max %7.2f\n", what, values.front(),
                values[values.size() / 2], values[std::min(values.size() - 1, values.size() * 95 / 100)],
                values.back());
}

// The voice file, in the temporary directory while the program runs.
struct TemporaryVoice {
    std::string path =
        (std::filesystem::temp_directory_path() / ("trelk-voice-timing-" + std::to_string(getpid()) + ".voc"))
            .string();
    ~TemporaryVoice() { std::remove(path.c_str()); }
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    // 0.5 s at 1,000,000 / 91 Hz, with a silence and a marker on the way.
    std::vector<uint8_t> tone(2747);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<uint8_t>(i % 20 < 10 ? 0x40 : 0xC0);
    VocBytes file = voc_file_header();
    voc_put_sound(file, 0xA5, VOC_CODEC_PCM8, tone);
    voc_put_marker(file, 1);
    voc_put_silence(file, 2747, 0xA5);
    voc_put_end(file);
    const double sound_seconds = 2 * 2747 * 91e-6;
    const TemporaryVoice voice;
    const std::string& path = voice.path;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
        std::fclose(out) != 0) {
        std::fprintf(stderr, "voice_timing: can't write %s\n", path.c_str());
        return 1;
    }
    if ((sb_detect_card() & SB_FOUND_DSP) == 0 || sb_find_irq() == 0 || voice_init(16) != 0) {
        std::fprintf(stderr, "voice_timing: no audio output\n");
        return 1;
    }
    Figures figures;
    const double cpu_before = audio_cpu_seconds();
    for (int run = 0; run < runs; ++run) {
        // Start at a different point of the device's callback period each run.
        std::this_thread::sleep_for(std::chrono::microseconds(100000 + 3700 * (run % 7)));
        const int descriptor = open(path.c_str(), O_RDONLY);
        const FileHandle handle = static_cast<FileHandle>(fcntl(descriptor, F_DUPFD, 5));
        close(descriptor);
        if (voice_start_file(handle) != 0) {
            std::fprintf(stderr, "voice_timing: start failed, driver error %u\n", voice_driver_error());
            return 1;
        }
        // The player's stop test: poll the status as the play loop does.
        while (voice_status.load() != 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
        const int64_t seen_zero = voice_clock_ns();
        const VoiceDriverTimes t = voice_driver_times();
        close(handle);
        figures.start_ms.push_back(ms(t.first_sound_ns - t.start_ns));
        figures.end_after_last_ms.push_back(ms(seen_zero - t.last_sample_ns));
        figures.play_minus_sound_ms.push_back(ms(seen_zero - t.start_ns) - sound_seconds * 1000);
        figures.underruns.push_back(static_cast<double>(t.underruns));
    }
    voice_terminate();
    std::printf("%d runs of %.3f s of sound, device at %u Hz in buffers of %u frames\n", runs, sound_seconds,
                voice_driver_times().device_rate_hz, voice_driver_times().device_frames);
    const double cpu = audio_cpu_seconds() - cpu_before;
    summary("start: voice_start_file to first sound handed, ms", figures.start_ms);
    summary("end: last sample handed to status seen 0, ms", figures.end_after_last_ms);
    summary("play: start to status 0, minus sound length, ms", figures.play_minus_sound_ms);
    summary("underruns of the device per run", figures.underruns);
    std::printf("audio CPU (feeder and SDL's threads): %.2f ms per second of sound\n",
                cpu * 1000 / (runs * sound_seconds));
    return 0;
}
