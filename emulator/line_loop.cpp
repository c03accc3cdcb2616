#include "emulator/line_loop.h"

#include "emulator/line_pacing.h"
#include "emulator/reply_queue.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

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

const Clock::time_point g_start = Clock::now();

// A request cut off in the middle is dropped after this much quiet.
constexpr int kPartialFrameQuietMs = 1000;
// A reply the other side cannot take within this time is dropped.
constexpr int kWriteGiveUpMs = 1000;

void trace(const char *direction, std::span<const std::uint8_t> bytes) {
    const double seconds = std::chrono::duration<double>(Clock::now() - g_start).count();
    std::fprintf(stderr, "%10.6f %s", seconds, direction);
    for (std::uint8_t b : bytes) {
        std::fprintf(stderr, " %02X", b);
    }
    std::fputc('\n', stderr);
}

} // namespace

void printTally(const Tally &tally) {
    std::fprintf(stderr, "%s\n", formatTally(tally).c_str());
    std::fflush(stderr);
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

namespace {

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

std::optional<Clock::time_point> earlier(std::optional<Clock::time_point> a,
                                         std::optional<Clock::time_point> b) {
    if (!a) {
        return b;
    }
    if (!b) {
        return a;
    }
    return std::min(*a, *b);
}

} // namespace

int runLine(int fd, LineResponder &responder, const LineOptions &options,
            std::span<SideChannel *const> sides) {
    const auto byteTime = byteTimeAt(options.paceBaud);
    if (byteTime.count() > 0) {
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0); // paced bytes need waits that end on time
    }
    ReplyQueue queue(byteTime, std::chrono::milliseconds(options.replyDelayMs),
                     std::chrono::milliseconds(kWriteGiveUpMs));
    Clock::time_point receivedAt{};

    const LineResponder::ReplySink send = [&](std::span<const std::uint8_t> reply,
                                              std::size_t requestSize, Clock::duration after) {
        queue.setExtraDelay(std::chrono::milliseconds(options.replyDelayMs));
        queue.push(reply, requestSize, receivedAt + after);
    };
    const ReplyQueue::Settled settled = [&](bool written) {
        if (written) {
            responder.replyWritten();
        } else {
            responder.replyUnwritten();
        }
    };
    const ReplyQueue::Written written = [&](std::span<const std::uint8_t> bytes) {
        if (options.trace) {
            trace("->", bytes);
        }
    };

    std::array<std::uint8_t, 4096> buffer{};
    int seenToggles = 0;
    int seenTallyRequests = 0;
    int status = 0;
    std::vector<pollfd> fds;
    std::vector<std::size_t> sideFdCounts(sides.size());
    int delayInForce = options.replyDelayMs;
    bool wasSilent = responder.silent();
    // Replies queued under a delay no longer in force, or by a printer now
    // silent, are not sent late: they are dropped, as at the end.
    const auto dropWaitingOnChange = [&] {
        const bool silentNow = responder.silent();
        if (options.replyDelayMs != delayInForce || (silentNow && !wasSilent)) {
            queue.dropAll(settled);
            delayInForce = options.replyDelayMs;
            queue.setExtraDelay(std::chrono::milliseconds(delayInForce));
        }
        wasSilent = silentNow;
    };
    while (!g_stopRequested) {
        if (g_tallyRequests != seenTallyRequests) {
            seenTallyRequests = g_tallyRequests;
            printTally(responder.tally());
        }
        if (g_silenceToggles != seenToggles) {
            if ((g_silenceToggles - seenToggles) % 2 != 0) {
                responder.setSilent(!responder.silent());
            }
            seenToggles = g_silenceToggles;
            std::fprintf(stderr, "printer-emulator: %s\n",
                         responder.silent() ? "silent" : "answering");
        }
        dropWaitingOnChange();

        // Everything the loop waits for: the line (and whatever other
        // descriptors join it) and the next time something falls due.
        std::optional<Clock::time_point> wake = queue.wakeAt();
        if (responder.inRequest()) {
            wake = earlier(wake, receivedAt + std::chrono::milliseconds(kPartialFrameQuietMs));
        }
        fds.assign(
            1, pollfd{fd, static_cast<short>(POLLIN | (queue.waitingForRoom() ? POLLOUT : 0)), 0});
        for (std::size_t i = 0; i < sides.size(); ++i) {
            const std::size_t before = fds.size();
            sides[i]->addPollFds(fds);
            sideFdCounts[i] = fds.size() - before;
        }
        const auto timeout = waitUntil(wake);
        const int n = ::ppoll(fds.data(), fds.size(), timeout ? &*timeout : nullptr, &g_waitMask);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::perror("printer-emulator: poll");
            status = 1;
            break;
        }
        std::size_t sideAt = 1;
        for (std::size_t i = 0; i < sides.size(); ++i) {
            sides[i]->serve({fds.data() + sideAt, sideFdCounts[i]});
            sideAt += sideFdCounts[i];
        }
        dropWaitingOnChange();
        const pollfd line = fds[0];

        bool lineDown = false;
        if (line.revents & POLLIN) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got > 0) {
                receivedAt = Clock::now();
                const std::span<const std::uint8_t> bytes{buffer.data(),
                                                          static_cast<std::size_t>(got)};
                if (options.trace) {
                    trace("<-", bytes);
                }
                responder.receive(bytes, send);
            } else {
                lineDown = got == 0 || (errno != EAGAIN && errno != EINTR);
            }
        } else if (line.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            lineDown = true;
        }
        if (lineDown) {
            // Hang-up (a real tty whose peer went away): wait a little rather
            // than spin.
            const timespec pause{0, 100 * 1000000L};
            ::ppoll(nullptr, 0, &pause, &g_waitMask);
        }
        if (responder.inRequest() &&
            Clock::now() - receivedAt >= std::chrono::milliseconds(kPartialFrameQuietMs)) {
            responder.dropPartialRequest();
        }
        queue.writeDue(fd, settled, written);
    }
    // Whatever is still queued or half received is given up at once: the
    // tally says so.
    queue.dropAll(settled);
    responder.dropPartialRequest();
    return status;
}

} // namespace emulator
