// SPDX-License-Identifier: MIT
// The display: video modes, showing the VGA at retraces, the retrace waits,
// and the window's keys and quit requests (SDL's dummy video driver).
#include "platform/display/display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "pcsvc/pc_keyboard.h"
#include "pcsvc/pc_video.h"
#include "platform/clock/clock_testing.h"
#include "platform/display/display_testing.h"
#include "platform/pc.h"
#include "platform/vga/vga.h"

namespace {

// Levels are 6-bit, 0 to 63. The tests expect them widened to 8 bits: 63 shows as 0xFF, and 32 as
// (32 << 2) | (32 >> 4) = 0x82.
void set_colour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    const uint8_t triple[] = {red, green, blue};
    palette_set_range(index, 1, triple);
}

// Instants are named by retrace number and cycles past its start, so an offset shorter than one
// period stays within that period.
int64_t cycles_into_retrace(int64_t retrace, int64_t offset) {
    return vga_retrace_start(retrace) + offset;
}

// Runs on the virtual clock, so a test can put itself on an exact cycle and compare cycle counts
// for equality.
class HeadlessDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_use_virtual(0);
        vga_reset();
        display_select_backend(DISPLAY_HEADLESS);
    }
    void TearDown() override {
        // Text mode closes the display while the headless backend is still selected; only then
        // does the backend change.
        video_set_mode(VIDEO_MODE_TEXT);
        clock_use_real();
        display_select_backend(DISPLAY_WINDOW);
    }
};

TEST_F(HeadlessDisplayTest, ModeThirteenOpensAndTheTextModeCloses) {
    EXPECT_EQ(video_get_mode(), VIDEO_MODE_TEXT);
    // Filled with a value other than zero, so the zeros read below can only come from the mode
    // being set.
    std::memset(vga_memory, 7, VGA_MEMORY_BYTES);
    video_set_mode(VIDEO_MODE_13H);
    EXPECT_EQ(video_get_mode(), VIDEO_MODE_13H);
    EXPECT_TRUE(display_is_open());
    EXPECT_EQ(vga_memory[0], 0);  // setting the mode clears its memory
    EXPECT_EQ(vga_memory[VGA_MEMORY_BYTES - 1], 0);

    // The low byte is 0x13, so code that cut the number to eight bits would take it for mode 13h.
    video_set_mode(0x113);  // not a mode number: nothing changes
    EXPECT_EQ(video_get_mode(), VIDEO_MODE_13H);
    video_set_mode(VIDEO_MODE_TEXT);
    EXPECT_EQ(video_get_mode(), VIDEO_MODE_TEXT);
    EXPECT_FALSE(display_is_open());
}

TEST_F(HeadlessDisplayTest, PictureAppearsAtTheFirstRetraceAfterItWasWritten) {
    clock_wait_until(cycles_into_retrace(10, 500));
    video_set_mode(VIDEO_MODE_13H);
    // Later counts are compared with this one, so the test does not depend on whether opening
    // shows a picture itself.
    const int32_t shown_at_open = display_shown_count();

    // Written in the middle of retrace period 10: nothing shows until 11.
    set_colour(1, 63, 0, 32);
    // Only the first half gets colour 1; the rest keeps colour 0, and the pixels on both sides of
    // the border are checked below.
    std::memset(vga_memory, 1, VGA_MEMORY_BYTES / 2);
    clock_wait_until(cycles_into_retrace(10, 9000));
    pc_service();
    EXPECT_EQ(display_shown_count(), shown_at_open);

    clock_wait_until(cycles_into_retrace(11, 100));
    pc_service();
    EXPECT_EQ(display_shown_count(), shown_at_open + 1);
    EXPECT_EQ(display_last_shown_retrace(), 11);
    const uint32_t* shown = display_last_shown_pixels();
    // Pixels are 0xRRGGBB: levels 63, 0 and 32 become FF, 00 and 82.
    EXPECT_EQ(shown[0], 0xFF0082u);
    EXPECT_EQ(shown[VGA_MEMORY_BYTES / 2 - 1], 0xFF0082u);
    EXPECT_EQ(shown[VGA_MEMORY_BYTES / 2], 0x000000u);

    // An unchanged picture is not shown again; a colour change alone is.
    clock_wait_until(cycles_into_retrace(12, 100));
    pc_service();
    EXPECT_EQ(display_shown_count(), shown_at_open + 1);
    // Video memory is left alone here, so the new picture is due to the palette alone.
    set_colour(1, 0, 63, 0);
    clock_wait_until(cycles_into_retrace(13, 100));
    pc_service();
    EXPECT_EQ(display_shown_count(), shown_at_open + 2);
    EXPECT_EQ(display_last_shown_pixels()[0], 0x00FF00u);
}

TEST_F(HeadlessDisplayTest, RetraceWaitsEndAtTheRetraceEdges) {
    video_set_mode(VIDEO_MODE_13H);
    struct Case {
        int64_t from;
        int64_t start_returns_at;  // wait_retrace_start
        int64_t end_returns_at;    // wait_retrace_end, started at `from`
    };
    // The last case starts one cycle before retrace 6: the wait for the start takes that one
    // cycle, while the wait for the end returns at once because the pulse has not begun.
    const Case cases[] = {
        // In the middle of a period: the next retrace; already outside one.
        {cycles_into_retrace(3, 1000), vga_retrace_start(4), cycles_into_retrace(3, 1000)},
        // During a retrace: at once; the end of the pulse.
        {cycles_into_retrace(4, 20), cycles_into_retrace(4, 20), cycles_into_retrace(4, VGA_RETRACE_CYCLES)},
        {vga_retrace_start(6) - 1, vga_retrace_start(6), vga_retrace_start(6) - 1},
    };
    for (const Case& c : cases) {
        clock_use_virtual(0);
        clock_wait_until(c.from);
        wait_retrace_start();
        EXPECT_EQ(clock_cycles_now(), c.start_returns_at) << "from " << c.from;
        EXPECT_EQ(port_read(VGA_INPUT_STATUS) & VGA_STATUS_RETRACE, VGA_STATUS_RETRACE);

        // The first wait may have moved the clock past the starting point, so the second one
        // begins again from zero.
        clock_use_virtual(0);
        clock_wait_until(c.from);
        wait_retrace_end();
        EXPECT_EQ(clock_cycles_now(), c.end_returns_at) << "from " << c.from;
        // The status bit is already clear at the cycle where the wait ends: the pulse covers its
        // first cycle but not the one at start + VGA_RETRACE_CYCLES.
        EXPECT_EQ(port_read(VGA_INPUT_STATUS) & VGA_STATUS_RETRACE, 0);
    }
}

TEST_F(HeadlessDisplayTest, DecodersRetraceWaitShowsThePictureBeforeTheNextFrame) {
    video_set_mode(VIDEO_MODE_13H);
    clock_wait_until(cycles_into_retrace(20, 100));
    // Lets anything still waiting from the mode change be shown first, so that the count rises
    // below for the tested frame only.
    pc_service();
    const int32_t shown_before = display_shown_count();

    // A frame written late in period 20; the decoder then waits for retrace
    // before it writes the next one.
    set_colour(2, 10, 20, 30);
    std::memset(vga_memory, 2, VGA_MEMORY_BYTES);
    clock_wait_until(cycles_into_retrace(20, 16000));
    // There is no pc_service between the writing and the check: the wait itself has to show the
    // picture.
    wait_retrace_start();
    EXPECT_EQ(clock_cycles_now(), vga_retrace_start(21));
    EXPECT_EQ(display_shown_count(), shown_before + 1);
    EXPECT_EQ(display_last_shown_retrace(), 21);
    // Levels 10, 20 and 30 widen to 40, 81 and 121, which is 0x28, 0x51 and 0x79.
    EXPECT_EQ(display_last_shown_pixels()[12345], 0x285179u);

    // The next frame, written during that retrace, waits for retrace 22.
    std::memset(vga_memory, 0, VGA_MEMORY_BYTES / 2);
    clock_wait_until(cycles_into_retrace(21, 8000));
    pc_service();
    // Memory already holds the next frame's zeros, but what was shown at retrace 21 must stay as
    // it was until 22.
    EXPECT_EQ(display_last_shown_retrace(), 21);
    EXPECT_EQ(display_last_shown_pixels()[0], 0x285179u);
    clock_wait_until(cycles_into_retrace(22, 1));
    pc_service();
    EXPECT_EQ(display_last_shown_retrace(), 22);
    EXPECT_EQ(display_last_shown_pixels()[0], 0u);
    // The last pixel lies outside the half that was cleared, so it keeps colour 2.
    EXPECT_EQ(display_last_shown_pixels()[VGA_MEMORY_BYTES - 1], 0x285179u);
}

// The window backend on SDL's dummy video driver (set for every test run).
class WindowDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        vga_reset();
        display_select_backend(DISPLAY_WINDOW);
        // The counter is static and outlives each test object, so it is set back before every
        // test.
        quit_requests = 0;
        pc_set_quit_handler(count_quit_request);
    }
    void TearDown() override {
        video_set_mode(VIDEO_MODE_TEXT);
        pc_set_quit_handler(nullptr);
        // The F11 test turns full screen off; this puts it on again so that the choice does not
        // reach later tests.
        display_set_fullscreen(true);
    }

    // Static, like its counter, because the handler is installed without an object to call it on.
    static void count_quit_request() { ++quit_requests; }
    static int quit_requests;

    // Queues a key press as the window system would deliver it, then lets
    // the display handle its events.
    static void press(SDL_Scancode scancode, uint16_t modifiers = KMOD_NONE) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.scancode = scancode;
        // The key symbol is taken from SDL's current layout, so that it agrees with the scan code
        // as in a real press.
        event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        event.key.keysym.mod = modifiers;
        // SDL_PushEvent returns 1 only if the event was queued, not if it was filtered out or
        // failed. A failed ASSERT leaves this function alone; the calling test goes on.
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        handle_events();
    }
    static void handle_events() { pc_service(); }
};
int WindowDisplayTest::quit_requests = 0;

TEST_F(WindowDisplayTest, OpensOnTheDummyDriverAndShowsThePicture) {
    // Stops the test under any other driver, before a real window could open.
    ASSERT_STREQ(std::getenv("SDL_VIDEODRIVER"), "dummy");
    video_set_mode(VIDEO_MODE_13H);
    ASSERT_EQ(video_get_mode(), VIDEO_MODE_13H);
    EXPECT_TRUE(display_is_open());
    set_colour(9, 63, 63, 0);
    vga_memory[100] = 9;
    const int32_t before = display_shown_count();
    // This fixture does not set the virtual clock, so the target is worked out from the present
    // time: just past the next retrace.
    clock_wait_until(vga_next_retrace(clock_cycles_now()) + 10);
    pc_service();
    EXPECT_EQ(display_shown_count(), before + 1);
    EXPECT_EQ(display_last_shown_pixels()[100], 0xFFFF00u);
}

TEST_F(WindowDisplayTest, WithoutADisplayTheModeStaysAsItWas) {
    const char* saved = std::getenv("SDL_VIDEODRIVER");
    // Copied, because the pointer from getenv may no longer be valid once setenv changes the
    // variable.
    const std::string driver = saved != nullptr ? saved : "";
    // SDL cannot start its video with a driver name it does not know, so the mode change has to
    // fail.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    video_set_mode(VIDEO_MODE_13H);
    EXPECT_EQ(video_get_mode(), VIDEO_MODE_TEXT);
    EXPECT_FALSE(display_is_open());
    // The environment belongs to the whole process. The checks above are EXPECTs, so this line
    // runs even when one fails.
    setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
}

TEST_F(WindowDisplayTest, KeysReachTheBiosBufferWithScanCodeAndCharacter) {
    video_set_mode(VIDEO_MODE_13H);
    ASSERT_TRUE(display_is_open());
    EXPECT_EQ(key_peek(), 0);

    struct Case {
        SDL_Scancode scancode;
        uint16_t modifiers;
        uint16_t key_code;
    };
    // The high byte is the scan code and the low byte the character: A gives 0x1E and 'a' (0x61),
    // Ctrl+C gives 0x2E and 3. Keys without a character have a low byte of 0, and there the
    // modifier can change the scan code: F1 is 0x3B, with Shift 0x54.
    const Case cases[] = {
        {SDL_SCANCODE_A, KMOD_NONE, 0x1E61},     {SDL_SCANCODE_A, KMOD_LSHIFT, 0x1E41},
        {SDL_SCANCODE_A, KMOD_CAPS, 0x1E41},     {SDL_SCANCODE_C, KMOD_LCTRL, 0x2E03},
        {SDL_SCANCODE_1, KMOD_RSHIFT, 0x0221},   {SDL_SCANCODE_RETURN, KMOD_NONE, 0x1C0D},
        {SDL_SCANCODE_SPACE, KMOD_NONE, 0x3920}, {SDL_SCANCODE_UP, KMOD_NONE, 0x4800},
        {SDL_SCANCODE_F1, KMOD_NONE, 0x3B00},    {SDL_SCANCODE_F1, KMOD_LSHIFT, 0x5400},
        {SDL_SCANCODE_F10, KMOD_LCTRL, 0x6700},  {SDL_SCANCODE_F2, KMOD_LALT, 0x6900},
        {SDL_SCANCODE_F12, KMOD_RSHIFT, 0x8800}, {SDL_SCANCODE_A, KMOD_LALT, 0x1E00},
        {SDL_SCANCODE_1, KMOD_LALT, 0x7800},     {SDL_SCANCODE_EQUALS, KMOD_RALT, 0x8300},
    };
    for (const Case& c : cases) {
        press(c.scancode, c.modifiers);
        // Peeking leaves the key waiting; reading takes it.
        EXPECT_EQ(key_peek(), c.key_code) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(key_peek(), c.key_code);
        EXPECT_EQ(key_read(), c.key_code);
        EXPECT_EQ(key_peek(), 0);
    }

    // Keys wait in order; like the BIOS buffer, it holds 15.
    for (int i = 0; i < 20; ++i) press(i % 2 == 0 ? SDL_SCANCODE_X : SDL_SCANCODE_Y);
    // Of the 20 presses the oldest 15 are kept and the last five dropped, so reading starts with X
    // (0x2D78) and alternates with Y (0x1579).
    for (int i = 0; i < 15; ++i) EXPECT_EQ(key_read(), i % 2 == 0 ? 0x2D78 : 0x1579) << i;
    EXPECT_EQ(key_peek(), 0);
    EXPECT_EQ(quit_requests, 0);
}

TEST_F(WindowDisplayTest, EscapeAndClosingTheWindowAskToQuit) {
    video_set_mode(VIDEO_MODE_13H);
    ASSERT_TRUE(display_is_open());
    press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(quit_requests, 1);
    // Escape does both: it asks to quit and still reaches the program as a key, scan code 0x01
    // with character 0x1B.
    EXPECT_EQ(key_read(), 0x011B);

    SDL_Event event{};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    handle_events();
    EXPECT_EQ(quit_requests, 2);
}

TEST_F(WindowDisplayTest, F11AndAltEnterSwitchBetweenFullScreenAndWindow) {
    // Chosen before the mode opens the display, so the test starts in a window and each key is
    // seen to switch one way.
    display_set_fullscreen(false);
    video_set_mode(VIDEO_MODE_13H);
    ASSERT_TRUE(display_is_open());
    EXPECT_FALSE(display_is_fullscreen());
    press(SDL_SCANCODE_F11);
    EXPECT_TRUE(display_is_fullscreen());
    press(SDL_SCANCODE_RETURN, KMOD_LALT);
    EXPECT_FALSE(display_is_fullscreen());
    // Neither reaches the program as a key.
    EXPECT_EQ(key_peek(), 0);
}

TEST_F(WindowDisplayTest, ShiftStateFollowsTheModifiers) {
    video_set_mode(VIDEO_MODE_13H);
    ASSERT_TRUE(display_is_open());
    struct Case {
        uint16_t modifiers;
        uint16_t flags;
    };
    // One bit for each modifier: right Shift 1, left Shift 2, Ctrl 4, Alt 8, Num Lock 0x20, Caps
    // Lock 0x40. Both locks together give 0x60.
    const Case cases[] = {
        {KMOD_NONE, 0x00},  {KMOD_RSHIFT, 0x01}, {KMOD_LSHIFT, 0x02},
        {KMOD_LCTRL, 0x04}, {KMOD_RALT, 0x08},   {KMOD_CAPS | KMOD_NUM, 0x60},
    };
    for (const Case& c : cases) {
        // No event is queued or handled here, so the flags have to follow SDL's own modifier
        // state.
        SDL_SetModState(static_cast<SDL_Keymod>(c.modifiers));
        EXPECT_EQ(key_shift_state(), c.flags) << c.modifiers;
    }
    // SDL keeps this state for the whole process; left set, it could colour later tests.
    SDL_SetModState(KMOD_NONE);
}

}  // namespace
