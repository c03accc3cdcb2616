#include "emulator/line_pacing.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace emulator {

std::chrono::nanoseconds byteTimeAt(int baud) {
    constexpr long long kBitsPerByte = 10; // 8N1: start, 8 data, stop
    if (baud <= 0) {
        return std::chrono::nanoseconds(0);
    }
    return std::chrono::nanoseconds(kBitsPerByte * 1'000'000'000LL / baud);
}

void waitPreciselyUntil(Clock::time_point when) {
    sleepUntil(when - kAwakeStretch);
    while (Clock::now() < when) {
        std::this_thread::yield();
    }
}

void sleepUntil(Clock::time_point when) {
    const auto left = when - Clock::now();
    if (left <= Clock::duration::zero()) {
        return;
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

bool writeBounded(int fd, std::span<const std::uint8_t> bytes, int giveUpMs) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            return false;
        }
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, giveUpMs) <= 0) {
            return false;
        }
    }
    return true;
}

bool sendReply(int fd, std::span<const std::uint8_t> reply, std::size_t requestSize,
               std::chrono::nanoseconds byteTime, Clock::duration extraDelay, int giveUpMs) {
    auto due = Clock::now() + extraDelay + byteTime * static_cast<long>(requestSize);
    if (byteTime.count() == 0) {
        sleepUntil(due);
        return writeBounded(fd, reply, giveUpMs);
    }
    for (const std::uint8_t &byte : reply) {
        due += byteTime;
        if (&byte == &reply.back()) {
            waitPreciselyUntil(due);
        } else {
            sleepUntil(due);
        }
        if (!writeBounded(fd, {&byte, 1}, giveUpMs)) {
            return false;
        }
    }
    return true;
}

} // namespace emulator
