#include "line_wait.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/prctl.h>
#include <unistd.h>

namespace emulator {
namespace {

volatile std::sig_atomic_t g_stopRequested = 0;
volatile std::sig_atomic_t g_silenceToggles = 0;
volatile std::sig_atomic_t g_tallyRequests = 0;
sigset_t g_waitMask; // the mask while waiting: our signals let in

void onStop(int) {
    g_stopRequested = 1;
}
void onToggleSilence(int) {
    g_silenceToggles = g_silenceToggles + 1;
}
void onTallyRequest(int) {
    g_tallyRequests = g_tallyRequests + 1;
}

// The wait of ppoll until when; nothing (wait for ever) without a time.
// tv_nsec stays below one second, as ppoll demands.
std::optional<timespec> waitUntil(std::optional<Clock::time_point> when) {
    if (!when) {
        return std::nullopt;
    }
    const auto left = std::max(Clock::duration::zero(), *when - Clock::now());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

} // namespace

void awaitOutsideRequestHandlers() {
    // Signals are taken on the loop's own thread: nothing to wait for.
}

void installSignalHandlers() {
    sigset_t ours;
    sigemptyset(&ours);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) {
        sigaddset(&ours, s);
    }
    sigprocmask(SIG_BLOCK, &ours, &g_waitMask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) {
        sigdelset(&g_waitMask, s);
    }
    struct sigaction action {};
    action.sa_handler = onStop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    action.sa_handler = onToggleSilence;
    sigaction(SIGUSR1, &action, nullptr);
    action.sa_handler = onTallyRequest;
    sigaction(SIGUSR2, &action, nullptr);
    // A reader of our standard output that goes away must not kill us.
    std::signal(SIGPIPE, SIG_IGN);
}

OutsideRequests outsideRequests() {
    return {g_stopRequested != 0, g_silenceToggles, g_tallyRequests};
}

Waited waitFor(std::vector<pollfd> &fds, std::optional<Clock::time_point> until) {
    const auto timeout = waitUntil(until);
    const int n = ::ppoll(fds.data(), fds.size(), timeout ? &*timeout : nullptr, &g_waitMask);
    if (n < 0) {
        if (errno == EINTR) {
            return Waited::Interrupted;
        }
        std::perror("printer-emulator: poll");
        return Waited::Failed;
    }
    return Waited::Ready;
}

void pauseAfterHangUp() {
    const timespec pause{0, 100 * 1000000L};
    ::ppoll(nullptr, 0, &pause, &g_waitMask);
}

long readLine(LineHandle line, std::uint8_t *buffer, std::size_t size) {
    return static_cast<long>(::read(line, buffer, size));
}

void keepWaitsPrecise() {
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
}

} // namespace emulator
