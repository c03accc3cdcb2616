/*
 * Answers requests that arrive on a file descriptor, on a thread that the constructor starts and
 * the destructor joins. The thread waits for the descriptor and for a pipe that tells it to stop.
 * Bytes it reads go to the responder, which hands each reply to a callback that writes it, updates
 * the counters and reports the new count. Other threads read the counters as atomics and the tally
 * as a copy under a mutex.
 */
#include "BenchEmulator.h"

#include "emulator/line_pacing.h"
#include "emulator/printer_model.h"
#include "emulator/responder.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <ostream>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// A reply the benchmark's side cannot take within this time is dropped.
constexpr int kWriteGiveUpMs = 1000;

} // namespace

BenchEmulator::BenchEmulator(int masterFd, int paceBaud, OnReply onReply,
                             emulator::FaultOptions faults)
    : fd_(masterFd), paceBaud_(paceBaud), onReply_(std::move(onReply)), faults_(std::move(faults)) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_[0] = wake_[1] = -1;
    }
    // Started last, since run() uses the pipe and the members set before it.
    thread_ = std::thread([this] { run(); });
}

BenchEmulator::~BenchEmulator() {
    // One byte makes the pipe readable and so ends the poll without time limit in run(). The join
    // comes before the closes because the thread still polls the pipe until then.
    const char stop = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &stop, 1);
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void BenchEmulator::run() {
    // Byte pacing needs sleeps that end on time, not up to 50 us late.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    const auto byteTime = emulator::byteTimeAt(paceBaud_);

    std::ostream nowhere(nullptr); // the status request prints nothing
    emulator::PrinterModel model(nowhere);
    emulator::Responder responder(model, faults_);
    const emulator::Responder::ReplySink send = [&](std::span<const std::uint8_t> reply,
                                                    std::size_t requestSize,
                                                    emulator::Clock::duration) {
        if (emulator::sendReply(fd_, reply, requestSize, byteTime, {}, kWriteGiveUpMs)) {
            responder.replyWritten();
        } else {
            responder.replyUnwritten();
        }
        // The sizes are stored before the count goes up, so a thread that sees the new count does
        // not find older sizes.
        requestBytes_.store(requestSize);
        replyBytes_.store(reply.size());
        // fetch_add returns the value before the addition, hence the + 1: the first call reports
        // 1.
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
        // The responder is local to this thread, so tally() reads this copy, renewed after each
        // batch of bytes.
        std::lock_guard lock(tallyMutex_);
        tally_ = responder.tally();
    }
}

emulator::Tally BenchEmulator::tally() const {
    std::lock_guard lock(tallyMutex_);
    return tally_;
}
