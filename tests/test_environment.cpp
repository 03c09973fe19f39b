// SPDX-License-Identifier: MIT
// Every test program runs on SDL's headless drivers unless the caller chose
// others: no test opens a real window or sound device by accident.
#include <cstdlib>

namespace {

const bool headless_defaults = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

}  // namespace
