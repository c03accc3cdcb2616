#include "emulator/line_loop.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <vector>

namespace emulator {
namespace {

volatile std::sig_atomic_t g_stopRequested = 0;
volatile std::sig_atomic_t g_silenceToggles = 0;
sigset_t g_waitMask; // the mask while waiting: our signals let in

void onStop(int) {
    g_stopRequested = 1;
}
void onToggleSilence(int) {
    g_silenceToggles = g_silenceToggles + 1;
}

using Clock = std::chrono::steady_clock;
const Clock::time_point g_start = Clock::now();

// A request cut off in the middle is dropped after this much quiet.
constexpr int kPartialFrameQuietMs = 1000;
// A reply the other side cannot take within this time is dropped.
constexpr int kWriteGiveUpMs = 1000;

void trace(const char *direction, std::span<const std::uint8_t> bytes) {
    const double seconds = std::chrono::duration<double>(Clock::now() - g_start).count();
    std::fprintf(stderr, "%10.6f %s", seconds, direction);
    for (std::uint8_t b : bytes)
        std::fprintf(stderr, " %02X", b);
    std::fputc('\n', stderr);
}

void sleepUntil(Clock::time_point when) {
    const auto left = when - Clock::now();
    if (left <= Clock::duration::zero())
        return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Writes bytes, waiting a bounded time for room; gives up on a dead line.
void writeBounded(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, kWriteGiveUpMs) <= 0)
            return;
    }
}

} // namespace

void installSignalHandlers() {
    sigset_t ours;
    sigemptyset(&ours);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        sigaddset(&ours, s);
    sigprocmask(SIG_BLOCK, &ours, &g_waitMask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        sigdelset(&g_waitMask, s);
    struct sigaction action {};
    action.sa_handler = onStop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    action.sa_handler = onToggleSilence;
    sigaction(SIGUSR1, &action, nullptr);
    // A reader of our standard output that goes away must not kill us.
    std::signal(SIGPIPE, SIG_IGN);
}

int runLine(int fd, Responder &responder, const LineOptions &options) {
    const auto byteTime = options.paceBaud > 0
                              ? std::chrono::nanoseconds(10'000'000'000LL / options.paceBaud)
                              : std::chrono::nanoseconds(0);

    const Responder::ReplySink send = [&](std::span<const std::uint8_t> reply,
                                          std::size_t requestSize) {
        auto next = Clock::now() + std::chrono::milliseconds(options.replyDelayMs) +
                    byteTime * static_cast<long>(requestSize);
        if (options.trace)
            trace("->", reply);
        if (byteTime.count() == 0) {
            sleepUntil(next);
            writeBounded(fd, reply);
            return;
        }
        for (std::uint8_t byte : reply) {
            sleepUntil(next);
            writeBounded(fd, {&byte, 1});
            next += byteTime;
        }
    };

    std::array<std::uint8_t, 4096> buffer{};
    int seenToggles = 0;
    while (!g_stopRequested) {
        if (g_silenceToggles != seenToggles) {
            if ((g_silenceToggles - seenToggles) % 2 != 0)
                responder.setSilent(!responder.silent());
            seenToggles = g_silenceToggles;
            std::fprintf(stderr, "printer-emulator: %s\n",
                         responder.silent() ? "silent" : "answering");
        }
        pollfd p{fd, POLLIN, 0};
        const timespec quiet{0, kPartialFrameQuietMs * 1000000L};
        const int n = ::ppoll(&p, 1, responder.inRequest() ? &quiet : nullptr, &g_waitMask);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::perror("printer-emulator: poll");
            return 1;
        }
        if (n == 0) {
            responder.dropPartialRequest();
            continue;
        }
        if (!(p.revents & POLLIN)) {
            // Hang-up with nothing to read (a real tty whose peer went away):
            // wait a little rather than spin.
            const timespec pause{0, 100 * 1000000L};
            ::ppoll(nullptr, 0, &pause, &g_waitMask);
            continue;
        }
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got <= 0) {
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            const timespec pause{0, 100 * 1000000L};
            ::ppoll(nullptr, 0, &pause, &g_waitMask);
            continue;
        }
        const std::span<const std::uint8_t> bytes{buffer.data(), static_cast<std::size_t>(got)};
        if (options.trace)
            trace("<-", bytes);
        responder.receive(bytes, send);
    }
    return 0;
}

} // namespace emulator
