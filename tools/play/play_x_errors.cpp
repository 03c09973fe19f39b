// SPDX-License-Identifier: MIT
#include "tools/play/play_x_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace {

// The handler found at install time (Xlib's own: it reports and exits).
XErrorHandler g_before = nullptr;

int forgive_lost_messages(Display* display, XErrorEvent* error) {
    // A message to a window that no longer exists has no one left to read it.
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return g_before != nullptr ? g_before(display, error) : 0;
}

}  // namespace

void play_x_errors_forgive_lost_messages() {
    g_before = XSetErrorHandler(forgive_lost_messages);
}
