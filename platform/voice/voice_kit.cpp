// SPDX-License-Identifier: MIT
// The voice kit's interface on a host: the driver's memory and its errors,
// the speaker, and starting and stopping a voice, whose sound the feeder
// thread (voice_feeder.cpp) keeps ahead of the device's callback
// (voice_output.cpp) on the device of voice_device.cpp.
#include "pcsvc/voice_kit.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>

#include "platform/voice/detail/voice_device.h"
#include "platform/voice/detail/voice_dos_error.h"
#include "platform/voice/detail/voice_driver_state.h"
#include "platform/voice/detail/voice_feeder.h"
#include "platform/voice/detail/voice_file.h"
#include "platform/voice/detail/voice_output.h"
#include "platform/voice/voice_driver.h"
#include "platform/voice/voice_testing.h"
#include "voc/voc_card_filter.h"
#include "voc/voc_format.h"

uint16_t sb_base_port = 0x220;
uint16_t sb_irq = 0;
std::atomic<uint16_t> voice_status{0};
VoiceDriver voice_driver;

namespace {

constexpr int32_t BUFFER_UNIT_BYTES = 4096;
constexpr uint16_t STATUS_PLAYING = 0xFFFF;

VoiceDriver& driver = voice_driver;

// Ends output and the feeder; the device keeps running, silent.
void stop_all() {
    voice_output_end();
    driver.stop_producer.store(true);
    voice_device_wake();
    if (driver.producer.joinable()) driver.producer.join();
    voice_file_close(driver.file);
}

// TRELK_SB_FILTER, or none when unset or not a card's name.
VocCardFilter card_setting() {
    const char* value = std::getenv("TRELK_SB_FILTER");
    VocCardFilter filter = VOC_CARD_NONE;
    if (value != nullptr && !voc_card_filter_from_name(value, filter)) filter = VOC_CARD_NONE;
    return filter;
}

}  // namespace

void voice_set_error(uint16_t error, uint16_t dos) {
    driver.errors.store(static_cast<uint32_t>(error) << 16 | dos);
}

bool voice_device_in_use() {
    return driver.initialized;
}

bool voice_card_setting_valid(const char*& value) {
    value = std::getenv("TRELK_SB_FILTER");
    VocCardFilter filter = VOC_CARD_NONE;
    return value == nullptr || voc_card_filter_from_name(value, filter);
}

uint16_t voice_init(uint16_t buffer_units) {
    if (driver.initialized) voice_terminate();
    const int32_t units = buffer_units == 0 ? 8 : std::min<int32_t>(buffer_units, 32);
    const int32_t bytes = units * BUFFER_UNIT_BYTES;
    const int32_t limit = voice_driver_seams().buffer_bytes_max;
    // A driver that fails to come up leaves no device running: the one the
    // interrupt scan kept open for it is closed.
    if (limit >= 0 && bytes > limit) {
        voice_device_close();
        voice_set_error(VOICE_ERR_NO_MEMORY, DOS_ERROR_NO_MEMORY);
        return VOICE_ERR_NO_MEMORY;
    }
    driver.buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
    // The device's own buffers count as the driver's memory too. It is the
    // one the interrupt scan opened, or opened here when there was no scan.
    if (driver.buffer == nullptr || !voice_device_open()) {
        driver.buffer.reset();
        voice_device_close();
        voice_set_error(VOICE_ERR_NO_MEMORY, DOS_ERROR_NO_MEMORY);
        return VOICE_ERR_NO_MEMORY;
    }
    driver.buffer_bytes = bytes;
    driver.initialized = true;
    driver.speaker_on.store(true);
    voice_set_error(0, 0);
    return 0;
}

uint16_t voice_set_speaker(uint16_t on) {
    driver.speaker_on.store(on != 0);
    return 0;
}

uint16_t voice_start_file(FileHandle handle) {
    if (!driver.initialized) {
        voice_set_error(VOICE_ERR_NO_MEMORY, DOS_ERROR_NO_MEMORY);
        return VOICE_ERR_NO_MEMORY;
    }
    if (driver.output_active.load()) {
        voice_set_error(VOICE_ERR_BUSY, 0);
        return VOICE_ERR_BUSY;
    }
    stop_all();  // a voice that has played out leaves its thread to join
    const uint16_t opened = voice_file_open(driver.file, handle);
    if (opened != 0) {
        voice_set_error(opened, driver.file.dos_error);
        return opened;
    }
    constexpr int32_t SHORTEST_VOICE = 32;
    uint8_t head[SHORTEST_VOICE];
    const int32_t got = voice_file_read_at(&driver.file, 0, head, SHORTEST_VOICE);
    if (got < 0) {
        voice_set_error(driver.file.error, driver.file.dos_error);
        voice_file_close(driver.file);
        return driver.file.error;
    }
    // A header that is not all there is no voice file; a whole header with
    // too little after it to hold any sound plays nothing, and is no error.
    if (got >= VOC_HEADER_BYTES && got < SHORTEST_VOICE) {
        voice_file_close(driver.file);
        return 0;
    }
    if (got < VOC_HEADER_BYTES || !voc_check_header(head, got, driver.header)) {
        voice_file_close(driver.file);
        voice_set_error(VOICE_ERR_HEADER, 0);
        return VOICE_ERR_HEADER;
    }
    driver.card = card_setting();
    driver.frames.reset();
    driver.markers.reset();
    voice_device_clear_wakes();
    driver.stop_producer.store(false);
    driver.source_failed.store(false);
    driver.stalled.store(false);
    driver.end_frame.store(NO_END);
    driver.frames_handed.store(0);
    driver.underruns.store(0);
    driver.primed.store(false);
    driver.first_sound_ns.store(0);
    driver.last_sample_ns.store(0);
    driver.start_ns.store(voice_clock_ns());
    driver.producer = std::thread(voice_feeder_run);
    voice_device_lock();
    voice_set_status(STATUS_PLAYING);
    driver.output_active.store(true);
    driver.ending = false;
    voice_device_unlock();
    voice_restore_start_priority();
    return 0;
}

void voice_stop_output() {
    stop_all();
}

void voice_terminate() {
    stop_all();
    if (!driver.initialized) {
        voice_device_close();
        return;
    }
    voice_set_speaker(0);
    voice_device_close();
    driver.buffer.reset();
    driver.initialized = false;
}

uint16_t voice_driver_error() {
    return static_cast<uint16_t>(driver.errors.load() >> 16);
}
uint16_t voice_dos_error() {
    return static_cast<uint16_t>(driver.errors.load() & 0xFFFF);
}
