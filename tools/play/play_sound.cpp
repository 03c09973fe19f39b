#include "tools/play/play_sound.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "tools/media/input_bytes.h"
#include "tools/media/sound_file_read.h"
#include "tools/media/voc_sound_file.h"
#include "voc/voc_format.h"
#include "voc/voc_info.h"
#include "voc/voc_stream.h"

namespace {

// What a VOC file is resampled to when the device takes any rate.
constexpr int VOC_DEVICE_RATE_HZ = 48000;
// The device's buffer holds about this long a stretch: short enough that
// pausing and the end are prompt, long enough not to run dry under load.
constexpr int DEVICE_BUFFER_PER_SECOND = 25;

// An SDL device for `wanted`, with the rate it really runs at in `obtained`.
SDL_AudioDeviceID open_device(SDL_AudioSpec wanted, int allowed_changes, SDL_AudioSpec* obtained,
                              std::string* error) {
    wanted.samples = 256;
    while (wanted.samples < 8192 && wanted.samples * DEVICE_BUFFER_PER_SECOND < wanted.freq)
        wanted.samples *= 2;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, obtained, allowed_changes);
    if (device == 0) *error = std::string("no sound device: ") + SDL_GetError();
    return device;
}

bool decode_voc(std::span<const uint8_t> file, uint32_t rate_hz, SoundSamples* data, std::string* error) {
    VocInfo info;
    if (!voc_read_info(file.data(), static_cast<int64_t>(file.size()), info)) {
        *error = "not a Creative Voice File (header check failed)";
        return false;
    }
    VocMemory memory{file.data(), static_cast<int64_t>(file.size())};
    std::vector<uint8_t> window(1 << 16);
    VocStream stream;
    // An endless repeat plays once: the sound is decoded before it plays.
    voc_stream_begin(stream, voc_memory_source(memory), window.data(), static_cast<int32_t>(window.size()),
                     info.header.data_offset, true);
    data->rate_hz = rate_hz;
    data->channels = 2;
    voc_stream_resampled(stream, rate_hz, [data](const int16_t* stereo, int32_t frames) {
        data->samples.insert(data->samples.end(), stereo, stereo + 2 * frames);
        return true;
    });
    return true;
}

}  // namespace

PlaySound::~PlaySound() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
}

bool PlaySound::open(const std::string& path, std::string* error) {
    InputBytes input;
    if (!input.open(path, VOC_HEADER_BYTES, error)) {
        *error = path + ": " + *error;
        return false;
    }
    VocHeader header{};
    const bool voc = voc_check_header(input.head().data(), static_cast<int32_t>(input.head().size()), header);
    SDL_AudioSpec wanted{};
    wanted.format = AUDIO_S16SYS;
    wanted.callback = &PlaySound::callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    bool decoded = false;
    if (voc) {
        wanted.freq = VOC_DEVICE_RATE_HZ;
        wanted.channels = 2;
        device_ = open_device(wanted, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE, &obtained, error);
        decoded = device_ != 0 && input.load(error) &&
                  decode_voc(input.bytes(), static_cast<uint32_t>(obtained.freq), &data_, error);
    } else {
        decoded = sound_file_read(path, &data_, error);
        if (decoded) {
            wanted.freq = static_cast<int>(data_.rate_hz);
            wanted.channels = data_.channels;
            device_ = open_device(wanted, 0, &obtained, error);
            decoded = device_ != 0;
        }
    }
    if (!decoded) {
        *error = path + ": " + *error;
        return false;
    }
    buffer_frames_ = obtained.samples;
    return true;
}

void PlaySound::set_paused(bool paused) {
    SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void PlaySound::restart() {
    seek(0);
}

void PlaySound::seek(double seconds) {
    const auto frame = static_cast<int64_t>(seconds * data_.rate_hz);
    SDL_LockAudioDevice(device_);
    played_frames_ = std::clamp<int64_t>(frame, 0, length_frames());
    SDL_UnlockAudioDevice(device_);
}

void PlaySound::callback(void* self, Uint8* stream, int bytes) {
    auto* sound = static_cast<PlaySound*>(self);
    const SoundSamples& data = sound->data_;
    const int64_t frame_bytes = 2 * data.channels;
    const int64_t wanted = bytes / frame_bytes;
    const int64_t at = sound->played_frames_.load();
    const int volume = sound->muted_ ? 0 : sound->volume_ * SDL_MIX_MAXVOLUME / 100;
    std::memset(stream, 0, static_cast<size_t>(bytes));
    // Pass after pass: the copy wraps round to the start of the sound.
    int64_t done = 0;
    while (done < wanted && data.frames() > 0 && at + done < sound->length_frames()) {
        const int64_t from = (at + done) % data.frames();
        const int64_t frames =
            std::min({data.frames() - from, wanted - done, sound->length_frames() - at - done});
        SDL_MixAudioFormat(stream + done * frame_bytes,
                           reinterpret_cast<const Uint8*>(data.samples.data() + from * data.channels),
                           AUDIO_S16SYS, static_cast<Uint32>(frames * frame_bytes), volume);
        done += frames;
    }
    sound->played_frames_ = at + wanted;
}
