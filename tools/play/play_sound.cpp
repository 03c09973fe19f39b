// SPDX-License-Identifier: MIT
#include "tools/play/play_sound.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>
#include <vector>

#include "voc/voc_format.h"
#include "voc/voc_info.h"
#include "voc/voc_render.h"

namespace {

// What a VOC file is resampled to when the device takes any rate.
constexpr int VOC_DEVICE_RATE_HZ = 48000;
// The device's buffer holds about this long a stretch: short enough that
// pausing and the end are prompt, long enough not to run dry under load.
constexpr int DEVICE_BUFFER_PER_SECOND = 25;
// libsndfile reads this many frames at a time.
constexpr sf_count_t READ_FRAMES = 4096;
// The decoding thread looks for room in the ring this often once it is
// full: a small share of the ring's length.
constexpr auto ROOM_POLL = std::chrono::milliseconds(20);
constexpr int32_t VOC_WINDOW_BYTES = 1 << 16;

// An SDL device for `wanted`, with the rate it really runs at in `obtained`.
SDL_AudioDeviceID open_device(SDL_AudioSpec wanted, int allowed_changes, SDL_AudioSpec* obtained,
                              std::string* error) {
    // Doubles from 256 frames until the buffer lasts at least 1/25 second or reaches 8192. At
    // 48000 Hz it stops at 2048, since 2048 * 25 = 51200; at 11025 Hz it stops at 512.
    wanted.samples = 256;
    while (wanted.samples < 8192 && wanted.samples * DEVICE_BUFFER_PER_SECOND < wanted.freq)
        wanted.samples *= 2;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, obtained, allowed_changes);
    if (device == 0) *error = std::string("no sound device: ") + SDL_GetError();
    return device;
}

}  // namespace

PlaySound::~PlaySound() {
    stop_decoding();
    if (device_ != 0) SDL_CloseAudioDevice(device_);
}

bool PlaySound::open(const std::string& path, int32_t passes, std::string* error) {
    passes_ = passes;
    if (!voc_.open(path, VOC_HEADER_BYTES, error)) {
        *error = path + ": " + *error;
        return false;
    }
    VocHeader header{};
    is_voc_ = voc_check_header(voc_.head().data(), static_cast<int32_t>(voc_.head().size()), header);
    SDL_AudioSpec wanted{};
    wanted.format = AUDIO_S16SYS;
    wanted.callback = &PlaySound::callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    if (is_voc_) {
        VocInfo info;
        if (!voc_.load(error)) {
            *error = path + ": " + *error;
            return false;
        }
        if (!voc_read_info(voc_.bytes().data(), static_cast<int64_t>(voc_.bytes().size()), info)) {
            *error = path + ": not a Creative Voice File (header check failed)";
            return false;
        }
        wanted.freq = VOC_DEVICE_RATE_HZ;
        wanted.channels = 2;
        device_ = open_device(wanted, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE, &obtained, error);
        rate_hz_ = static_cast<uint32_t>(obtained.freq);
        channels_ = 2;
    } else {
        SF_INFO layout{};
        sound_file_.reset(sf_open(path.c_str(), SFM_READ, &layout));
        if (!sound_file_) {
            *error = path + ": not a sound file we read (" + sf_strerror(nullptr) + ")";
            return false;
        }
        if (layout.channels < 1 || layout.samplerate < 1) {
            *error = path + ": a sound file without channels or rate";
            return false;
        }
        // More than two channels keep the first two.
        sound_file_channels_ = layout.channels;
        sound_file_frames_ = std::max<sf_count_t>(layout.frames, 0);
        sound_file_seekable_ = layout.seekable != 0 && sound_file_frames_ > 0;
        rate_hz_ = static_cast<uint32_t>(layout.samplerate);
        channels_ = static_cast<uint8_t>(std::min(layout.channels, 2));
        wanted.freq = layout.samplerate;
        wanted.channels = channels_;
        device_ = open_device(wanted, 0, &obtained, error);
    }
    if (device_ == 0) {
        *error = path + ": " + *error;
        return false;
    }
    buffer_frames_ = obtained.samples;
    start_decoding(0);
    return true;
}

void PlaySound::set_paused(bool paused) {
    // The callback is not called while paused, so the position stands still and playing resumes
    // from there.
    SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void PlaySound::restart() {
    seek(0);
}

void PlaySound::seek(double seconds) {
    const double frame = std::max(seconds, 0.0) * rate_hz_;
    stop_decoding();
    // The callback takes nothing from the ring while it is emptied.
    SDL_LockAudioDevice(device_);
    ring_.reset();
    decoded_all_ = false;
    frames_past_end_ = 0;
    SDL_UnlockAudioDevice(device_);
    // Far past any sound's end is past this one's too.
    start_decoding(frame < 0x1p62 ? static_cast<int64_t>(frame) : INT64_MAX);
}

void PlaySound::start_decoding(int64_t from_frame) {
    stopping_ = false;
    decoder_ = std::thread([this, from_frame] {
        if (decode_passes(from_frame)) decoded_all_ = true;
    });
}

void PlaySound::stop_decoding() {
    stopping_ = true;
    if (decoder_.joinable()) decoder_.join();
}

bool PlaySound::decode_passes(int64_t from_frame) {
    skip_ = from_frame;
    for (int32_t pass = 0; pass < passes_; ++pass) {
        if (is_voc_) {
            if (!decode_voc()) return false;
            continue;
        }
        // A file that knows its length is sought in; anything else is
        // decoded up to the place, as a VOC file is.
        int64_t start = 0;
        if (sound_file_seekable_) {
            if (skip_ >= sound_file_frames_) {
                skip_ -= sound_file_frames_;
                continue;
            }
            start = skip_;
            skip_ = 0;
        }
        if (sf_seek(sound_file_.get(), start, SEEK_SET) != start) return true;
        if (!decode_sound_file()) return false;
    }
    return true;
}

bool PlaySound::push(const int16_t* samples, size_t count) {
    const auto dropped =
        static_cast<size_t>(std::min<int64_t>(skip_, static_cast<int64_t>(count / channels_)));
    skip_ -= static_cast<int64_t>(dropped);
    samples += dropped * channels_;
    count -= dropped * channels_;
    for (;;) {
        if (stopping_.load()) return false;
        const size_t pushed = ring_.push(samples, count);
        samples += pushed;
        count -= pushed;
        if (count == 0) return true;
        std::this_thread::sleep_for(ROOM_POLL);
    }
}

bool PlaySound::decode_voc() {
    VocMemory memory{voc_.bytes().data(), static_cast<int64_t>(voc_.bytes().size())};
    std::vector<uint8_t> window(VOC_WINDOW_BYTES);
    auto renderer = std::make_unique<VocRenderer>();
    // An endless repeat plays once, as in every other use of a voice here.
    if (!voc_render_begin_memory(*renderer, memory, window.data(), VOC_WINDOW_BYTES,
                                 VocRenderOptions{rate_hz_, VOC_CARD_NONE, true, false, false}))
        return true;
    std::vector<int16_t> out(2 * static_cast<size_t>(READ_FRAMES));
    bool going = true;
    for (VocRenderState state = VOC_RENDER_PLAYING; going && state == VOC_RENDER_PLAYING;) {
        const VocRenderStep step =
            voc_render_next(*renderer, out.data(), static_cast<int32_t>(READ_FRAMES), nullptr, 0);
        going = push(out.data(), 2 * static_cast<size_t>(step.frames));
        state = step.state;
    }
    voc_render_finish(*renderer);
    return going;
}

bool PlaySound::decode_sound_file() {
    std::vector<int16_t> block(static_cast<size_t>(READ_FRAMES) * sound_file_channels_);
    std::vector<int16_t> kept(static_cast<size_t>(READ_FRAMES) * channels_);
    for (;;) {
        const sf_count_t got = sf_readf_short(sound_file_.get(), block.data(), READ_FRAMES);
        if (got <= 0) return true;
        for (sf_count_t f = 0; f < got; ++f) {
            std::copy_n(block.data() + f * sound_file_channels_, channels_, kept.data() + f * channels_);
        }
        if (!push(kept.data(), static_cast<size_t>(got) * channels_)) return false;
    }
}

void PlaySound::callback(void* self, Uint8* stream, int bytes) {
    auto* sound = static_cast<PlaySound*>(self);
    const size_t channels = sound->channels_;
    const size_t wanted = static_cast<size_t>(bytes) / sizeof(int16_t);
    // Whole frames only, so that the channels stay in step.
    const bool all_decoded = sound->decoded_all_.load();
    const size_t ready = std::min(wanted, sound->ring_.filled() / channels * channels);
    auto* out = reinterpret_cast<int16_t*>(stream);
    const size_t got = sound->ring_.pop(out, ready);
    std::memset(out + got, 0, (wanted - got) * sizeof(int16_t));
    const int32_t volume = sound->muted_.load() ? 0 : sound->volume_.load();
    if (volume < 100) {
        for (size_t i = 0; i < got; ++i) out[i] = static_cast<int16_t>(out[i] * volume / 100);
    }
    if (all_decoded && got < wanted)
        sound->frames_past_end_ += static_cast<int64_t>((wanted - got) / channels);
}
