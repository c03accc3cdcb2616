#include "BenchEmulator.h"

#include "emulator/printer_model.h"
#include "emulator/responder.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <ostream>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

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

void writeAll(int fd, const std::uint8_t *bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
        }
    }
}

} // namespace

BenchEmulator::BenchEmulator(int masterFd, int paceBaud, OnReply onReply)
    : fd_(masterFd), paceBaud_(paceBaud), onReply_(std::move(onReply)) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_[0] = wake_[1] = -1;
    }
    thread_ = std::thread([this] { run(); });
}

BenchEmulator::~BenchEmulator() {
    const char stop = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &stop, 1);
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void BenchEmulator::run() {
    // Byte pacing needs sleeps that end on time, not up to 50 us late.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    const auto byteTime = paceBaud_ > 0 ? std::chrono::nanoseconds(10'000'000'000LL / paceBaud_)
                                        : std::chrono::nanoseconds(0);

    std::ostream nowhere(nullptr); // the status request prints nothing
    emulator::PrinterModel model(nowhere);
    emulator::Responder responder(model, emulator::FaultOptions{});
    const emulator::Responder::ReplySink send = [&](std::span<const std::uint8_t> reply,
                                                    std::size_t requestSize) {
        if (byteTime.count() == 0) {
            writeAll(fd_, reply.data(), reply.size());
        } else {
            // The request took its time on the line; then each reply byte does,
            // and is handed over once its stop bit has gone out.
            auto next = Clock::now() + byteTime * static_cast<long>(requestSize);
            for (std::uint8_t byte : reply) {
                next += byteTime;
                sleepUntil(next);
                writeAll(fd_, &byte, 1);
            }
        }
        requestBytes_.store(requestSize);
        replyBytes_.store(reply.size());
        const std::uint64_t count = answered_.fetch_add(1) + 1;
        if (onReply_) {
            onReply_(count);
        }
    };

    std::array<std::uint8_t, 4096> buffer{};
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents) {
            return;
        }
        if (!(fds[0].revents & POLLIN)) {
            continue;
        }
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got <= 0) {
            continue;
        }
        responder.receive({buffer.data(), static_cast<std::size_t>(got)}, send);
    }
}
