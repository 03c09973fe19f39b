// SPDX-License-Identifier: MIT
#include "tools/play/play_interrupt.h"

namespace {

volatile std::sig_atomic_t g_signal = 0;
// The handlers found at install time, called on from ours.
struct sigaction g_before_int {
}, g_before_term{};

void note_signal(int number) {
    g_signal = number;
    const struct sigaction& before = number == SIGINT ? g_before_int : g_before_term;
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN)
        before.sa_handler(number);
}

void install(int number, struct sigaction* before, struct sigaction* saved) {
    sigaction(number, nullptr, before);
    *saved = *before;
    // A signal the shell told us to ignore (a background job) stays ignored.
    if (before->sa_handler == SIG_IGN) return;
    struct sigaction ours {};
    ours.sa_handler = note_signal;
    sigemptyset(&ours.sa_mask);
    sigaction(number, &ours, nullptr);
}

}  // namespace

PlayInterrupt::PlayInterrupt() {
    install(SIGINT, &before_int_, &g_before_int);
    install(SIGTERM, &before_term_, &g_before_term);
}

PlayInterrupt::~PlayInterrupt() {
    sigaction(SIGINT, &before_int_, nullptr);
    sigaction(SIGTERM, &before_term_, nullptr);
}

int PlayInterrupt::signal_number() {
    return g_signal;
}
