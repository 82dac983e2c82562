/*
 * Both functions use the same set, SIGTERM and SIGINT: one blocks it in the calling thread, whose
 * mask new threads inherit, and the other takes a pending signal with sigwait.
 */
#include <pthread.h>
#include <signal.h>

#include "platform/stop_requests.h"

namespace pellix::platform {

namespace {

sigset_t stop_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}

}  // namespace

void hold_stop_requests() {
    const sigset_t signals = stop_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void wait_for_stop_request() {
    const sigset_t signals = stop_signals();
    int signal = 0;
    (void)sigwait(&signals, &signal);
}

}  // namespace pellix::platform
