// SPDX-License-Identifier: MIT
#include "platform/display/keyboard.h"

namespace {

// The BIOS buffer holds 15 keys.
constexpr int32_t BUFFER_KEYS = 15;

// A ring: the waiting keys fill count slots from first on, wrapping past the end of the array.
struct KeyboardState {
    uint16_t keys[BUFFER_KEYS];
    int32_t first;
    int32_t count;
};
KeyboardState keyboard;

}  // namespace

void keyboard_push(uint16_t key_code) {
    if (key_code == 0 || keyboard.count == BUFFER_KEYS) return;
    // With first at 13 and 4 keys waiting, the new key goes to slot 17 % 15 = 2.
    keyboard.keys[(keyboard.first + keyboard.count) % BUFFER_KEYS] = key_code;
    ++keyboard.count;
}

uint16_t keyboard_first() {
    return keyboard.count == 0 ? 0 : keyboard.keys[keyboard.first];
}

uint16_t keyboard_take() {
    const uint16_t key_code = keyboard_first();
    // No stored key is 0, so 0 can only mean empty.
    if (key_code == 0) return 0;
    keyboard.first = (keyboard.first + 1) % BUFFER_KEYS;
    --keyboard.count;
    return key_code;
}

void keyboard_reset() {
    keyboard = KeyboardState{};
}
