#include "emulator/reply_queue.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace emulator {

ReplyQueue::ReplyQueue(std::chrono::nanoseconds byteTime, Clock::duration extraDelay,
                       Clock::duration giveUp)
    : byteTime_(byteTime), extraDelay_(extraDelay), giveUp_(giveUp) {}

void ReplyQueue::push(std::span<const std::uint8_t> reply, std::size_t requestSize,
                      Clock::time_point receivedAt) {
    if (reply.empty()) {
        return;
    }
    // The request needed its own byte times on the line before the printer
    // could start to answer; one line carries one reply after another.
    const Clock::time_point start = std::max(
        receivedAt + extraDelay_ + byteTime_ * static_cast<long>(requestSize), lineFreeAt_);
    Reply queued{{reply.begin(), reply.end()}, 0, paced() ? start + byteTime_ : start};
    lineFreeAt_ = start + byteTime_ * static_cast<long>(reply.size());
    bytesWaiting_ += reply.size();
    replies_.push_back(std::move(queued));
}

std::optional<Clock::time_point> ReplyQueue::wakeAt() const {
    if (replies_.empty()) {
        return std::nullopt;
    }
    if (blockedSince_) {
        return *blockedSince_ + giveUp_;
    }
    const Reply &head = replies_.front();
    const bool lastByte = head.sent + 1 == head.bytes.size();
    // The last byte of a paced reply decides when the far end can go on:
    // wake early and meet its time awake.
    return paced() && lastByte ? head.due - kAwakeStretch : head.due;
}

void ReplyQueue::popFront(const Settled &settled, bool written) {
    const Reply &head = replies_.front();
    bytesWaiting_ -= head.bytes.size() - head.sent;
    replies_.pop_front();
    settled(written);
}

void ReplyQueue::writeDue(int fd, const Settled &settled, const Written &written) {
    writeDue(
        [fd](std::span<const std::uint8_t> bytes) {
            return ::write(fd, bytes.data(), bytes.size());
        },
        settled, written);
}

void ReplyQueue::writeDue(const Write &write, const Settled &settled, const Written &written) {
    while (!replies_.empty()) {
        Reply &head = replies_.front();
        const auto now = Clock::now();
        if (blockedSince_ && now - *blockedSince_ >= giveUp_) {
            blockedSince_.reset();
            popFront(settled, false);
            continue;
        }
        if (now < head.due) {
            if (!paced() || head.sent + 1 != head.bytes.size() || head.due - now > kAwakeStretch) {
                return;
            }
            // Busy, without yielding: a yield hands the processor to any
            // other task ready on it (the client woken by the byte before,
            // a build), which may keep it for a whole time slice of
            // milliseconds, and the last byte goes out that late.
            while (Clock::now() < head.due) {
            }
        }
        const std::size_t piece = paced() ? 1 : head.bytes.size() - head.sent;
        const ssize_t n = write({head.bytes.data() + head.sent, piece});
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!blockedSince_) {
                blockedSince_ = now;
            }
            return;
        }
        if (n <= 0) {
            // A dead line: this reply is lost; the next ones try for themselves.
            blockedSince_.reset();
            popFront(settled, false);
            continue;
        }
        blockedSince_.reset();
        written({head.bytes.data() + head.sent, static_cast<std::size_t>(n)});
        head.sent += static_cast<std::size_t>(n);
        bytesWaiting_ -= static_cast<std::size_t>(n);
        if (paced()) {
            head.due += byteTime_;
        }
        if (head.sent == head.bytes.size()) {
            popFront(settled, true);
        }
    }
}

void ReplyQueue::dropAll(const Settled &settled) {
    while (!replies_.empty()) {
        popFront(settled, false);
    }
    blockedSince_.reset();
    lineFreeAt_ = {}; // nothing dropped holds the line any more
}

} // namespace emulator
