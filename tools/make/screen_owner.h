// SPDX-License-Identifier: MIT
// An in-memory Screen that is released on every way out of a scope.
#pragma once
#include <memory>

#include "anim/screen.h"

struct ScreenRelease {
    void operator()(Screen* screen) const { screen_free(screen); }
};
using ScreenOwner = std::unique_ptr<Screen, ScreenRelease>;
