// SPDX-License-Identifier: MIT
// The voice driver's feeder thread, which keeps the rings ahead of the
// device.
#pragma once

// The feeder thread's body: feeds the voice file's sound into the rings
// until it ends, fails or is told to stop, then stays until the device has
// played it out (or has stopped asking).
void voice_feeder_run();
