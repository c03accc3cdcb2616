// Replies waiting to go out on the line, each at its own time: after the
// reply delay, and paced byte by byte when the line is given a speed. The
// emulator's loop asks when to wake and writes what is due without ever
// blocking, so that it keeps reading and can end at once whatever is queued.
#pragma once

#include "emulator/line_pacing.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <sys/types.h>
#include <vector>

namespace emulator {

class ReplyQueue {
  public:
    // Called once per reply, in queue order: whether it went out whole.
    using Settled = std::function<void(bool written)>;
    // Called with every piece of bytes handed to the line.
    using Written = std::function<void(std::span<const std::uint8_t> bytes)>;
    // Hands bytes to the line without waiting; returns as write(2) does.
    using Write = std::function<ssize_t(std::span<const std::uint8_t> bytes)>;

    // While this many bytes of replies wait, the loop reads no more requests:
    // the far end's writes wait instead, as on a line with flow control, and
    // a far end that writes and never reads cannot make the queue grow.
    static constexpr std::size_t kHoldReadingBytes = 64 * 1024;

    // byteTime zero: no pacing. A reply the line takes nothing of for
    // giveUp is dropped.
    ReplyQueue(std::chrono::nanoseconds byteTime, Clock::duration extraDelay,
               Clock::duration giveUp);

    // Queues the reply to a request of requestSize bytes whose last byte was
    // read at receivedAt.
    void push(std::span<const std::uint8_t> reply, std::size_t requestSize,
              Clock::time_point receivedAt);

    // The wait before each reply from now on (the control channel's delay);
    // replies already queued keep theirs.
    void setExtraDelay(Clock::duration extraDelay) { extraDelay_ = extraDelay; }
    // The line's speed from now on (the control channel's pace); zero: no
    // pacing. Meant for an empty queue: the loop drops what waits first.
    void setByteTime(std::chrono::nanoseconds byteTime) { byteTime_ = byteTime; }

    bool empty() const { return replies_.empty(); }
    std::size_t size() const { return replies_.size(); }
    // Bytes queued and not yet written.
    std::size_t bytesWaiting() const { return bytesWaiting_; }
    bool holdsReading() const { return bytesWaiting_ >= kHoldReadingBytes; }

    // When the loop must look at the queue again; nothing when it is empty.
    std::optional<Clock::time_point> wakeAt() const;
    // True while the line has no room for what is due: wait for POLLOUT.
    bool waitingForRoom() const { return blockedSince_.has_value(); }

    // Writes whatever is due by now, without blocking (a paced reply's last
    // byte is waited for busily, at most kAwakeStretch).
    void writeDue(const Write &write, const Settled &settled, const Written &written);
    // The same through write(2) on fd.
    void writeDue(int fd, const Settled &settled, const Written &written);

    // Drops every queued reply, each reported as not written (one going out
    // byte by byte stops where it is).
    void dropAll(const Settled &settled);

  private:
    struct Reply {
        std::vector<std::uint8_t> bytes;
        std::size_t sent = 0;
        Clock::time_point due; // of the next byte when paced, of all bytes when not
    };

    bool paced() const { return byteTime_.count() > 0; }
    void popFront(const Settled &settled, bool written);

    std::chrono::nanoseconds byteTime_;
    Clock::duration extraDelay_;
    Clock::duration giveUp_;
    std::deque<Reply> replies_;
    std::size_t bytesWaiting_ = 0;
    Clock::time_point lineFreeAt_{}; // when the last queued byte will have gone out
    std::optional<Clock::time_point> blockedSince_;
};

} // namespace emulator
