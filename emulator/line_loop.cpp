#include "line_loop.h"

#include "line_wait.h"

#include "emulator/line_pacing.h"
#include "emulator/reply_queue.h"
#include "text/hex_text.h"

#include <cerrno>
#include <chrono>
#include <cstdio>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace emulator {
namespace {

const Clock::time_point g_start = Clock::now();

// A request cut off in the middle is dropped after this much quiet.
constexpr int kPartialFrameQuietMs = 1000;
// A reply the other side cannot take within this time is dropped.
constexpr int kWriteGiveUpMs = 1000;

void trace(const char *direction, std::span<const std::uint8_t> bytes) {
    const double seconds = std::chrono::duration<double>(Clock::now() - g_start).count();
    std::string hex;
    hex.reserve(bytes.size() * (1 + hex_text::kDigitsPerByte));
    for (std::uint8_t b : bytes) {
        hex += ' ';
        hex_text::appendByte(hex, b);
    }
    std::fprintf(stderr, "%10.6f %s%s\n", seconds, direction, hex.c_str());
}

} // namespace

void printTally(const control::Tally &tally) {
    std::fprintf(stderr, "%s\n", control::formatTally(tally).c_str());
    std::fflush(stderr);
}

namespace {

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

namespace {

// One run of the loop: the line, what answers it, the replies waiting for
// their time, and the side channels served in between.
class LineLoop {
  public:
    LineLoop(LineEnd &line, LineResponder &responder, const LineOptions &options,
             std::span<SideChannel *const> sides);
    int run();

  private:
    // What the signals asked for since the last turn: the tally, silence.
    void takeSignals();
    // Replies queued under a delay no longer in force, or by a printer now
    // silent, are not sent late: they are dropped, as at the end.
    void dropWaitingOnChange();
    // Waits for the line, the side channels or the next time something falls
    // due. Nothing when a signal ended the wait; false when waiting failed.
    std::optional<bool> wait();
    void serveSides();
    // Takes what the line brought to the responder.
    void readRequests();
    // The far end has gone: what was queued for it or half received from it
    // is dropped, as at the end.
    void forgetFarEnd();
    void dropCutOffRequest();
    // Too many replies wait: the line is not read until they go out.
    bool readingHeld() const { return queue_.holdsReading(); }

    LineEnd &line_;
    LineResponder &responder_;
    const LineOptions &options_;
    std::vector<SideChannel *> sides_; // the line's own descriptors first
    ReplyQueue queue_;
    Clock::time_point receivedAt_{};
    // Since when a request in its middle has been waiting for its next bytes;
    // not while the line is not read.
    Clock::time_point quietSince_{};
    LineResponder::ReplySink send_;
    ReplyQueue::Settled settled_;
    ReplyQueue::Written written_;
    ReplyQueue::Write write_;
    std::vector<pollfd> fds_;
    std::vector<std::size_t> sideFdCounts_;
    int seenToggles_ = 0;
    int seenTallyRequests_ = 0;
    int delayInForce_;
    int paceInForce_;
    bool wasSilent_;
};

LineLoop::LineLoop(LineEnd &line, LineResponder &responder, const LineOptions &options,
                   std::span<SideChannel *const> sides)
    : line_(line), responder_(responder), options_(options),
      queue_(byteTimeAt(options.paceBaud), std::chrono::milliseconds(options.replyDelayMs),
             std::chrono::milliseconds(kWriteGiveUpMs)),
      delayInForce_(options.replyDelayMs), paceInForce_(options.paceBaud),
      wasSilent_(responder.silent()) {
    sides_.push_back(&line);
    sides_.insert(sides_.end(), sides.begin(), sides.end());
    sideFdCounts_.resize(sides_.size());
    send_ = [this](std::span<const std::uint8_t> reply, std::size_t requestSize,
                   Clock::duration after) {
        queue_.setExtraDelay(std::chrono::milliseconds(options_.replyDelayMs));
        queue_.push(reply, requestSize, receivedAt_ + after);
    };
    settled_ = [this](bool written) {
        if (written) {
            responder_.replyWritten();
        } else {
            responder_.replyUnwritten();
        }
    };
    written_ = [this](std::span<const std::uint8_t> bytes) {
        if (options_.trace) {
            trace("->", bytes);
        }
    };
    write_ = [this](std::span<const std::uint8_t> bytes) { return line_.write(bytes); };
}

int LineLoop::run() {
    if (byteTimeAt(options_.paceBaud).count() > 0) {
        keepWaitsPrecise(); // paced bytes need waits that end on time
    }
    int status = 0;
    while (!outsideRequests().stop) {
        takeSignals();
        dropWaitingOnChange();
        const auto waited = wait();
        if (!waited) {
            continue;
        }
        if (!*waited) {
            status = 1;
            break;
        }
        serveSides();
        dropWaitingOnChange();
        readRequests();
        dropCutOffRequest();
        queue_.writeDue(write_, settled_, written_);
        if (readingHeld()) {
            quietSince_ = Clock::now();
        }
    }
    // Whatever is still queued or half received is given up at once: the
    // tally says so.
    queue_.dropAll(settled_);
    responder_.dropPartialRequest();
    return status;
}

void LineLoop::takeSignals() {
    const OutsideRequests asked = outsideRequests();
    if (asked.tallyRequests != seenTallyRequests_) {
        seenTallyRequests_ = asked.tallyRequests;
        printTally(responder_.tally());
    }
    if (asked.silenceToggles != seenToggles_) {
        if ((asked.silenceToggles - seenToggles_) % 2 != 0) {
            responder_.setSilent(!responder_.silent());
        }
        seenToggles_ = asked.silenceToggles;
        std::fprintf(stderr, "printer-emulator: %s\n",
                     responder_.silent() ? "silent" : "answering");
    }
}

void LineLoop::dropWaitingOnChange() {
    const bool silentNow = responder_.silent();
    if (options_.replyDelayMs != delayInForce_ || options_.paceBaud != paceInForce_ ||
        (silentNow && !wasSilent_)) {
        queue_.dropAll(settled_);
        delayInForce_ = options_.replyDelayMs;
        queue_.setExtraDelay(std::chrono::milliseconds(delayInForce_));
        if (options_.paceBaud != paceInForce_) {
            paceInForce_ = options_.paceBaud;
            queue_.setByteTime(byteTimeAt(paceInForce_));
            if (paceInForce_ > 0) {
                keepWaitsPrecise();
            }
        }
    }
    wasSilent_ = silentNow;
}

std::optional<bool> LineLoop::wait() {
    // Everything the loop waits for: the line (and whatever other
    // descriptors join it) and the next time something falls due.
    std::optional<Clock::time_point> wake = queue_.wakeAt();
    if (responder_.inRequest() && !readingHeld()) {
        wake = earlier(wake, quietSince_ + std::chrono::milliseconds(kPartialFrameQuietMs));
    }
    // Hang-ups and errors are reported whatever is asked for.
    const short events =
        static_cast<short>((readingHeld() ? 0 : POLLIN) | (queue_.waitingForRoom() ? POLLOUT : 0));
    fds_.assign(1, pollfd{line_.fd(), events, 0});
    for (std::size_t i = 0; i < sides_.size(); ++i) {
        wake = earlier(wake, sides_[i]->wakeAt());
        const std::size_t before = fds_.size();
        sides_[i]->addPollFds(fds_);
        sideFdCounts_[i] = fds_.size() - before;
    }
    switch (waitFor(fds_, wake)) {
    case Waited::Ready:
        return true;
    case Waited::Interrupted:
        return std::nullopt;
    case Waited::Failed:
        break;
    }
    return false;
}

void LineLoop::serveSides() {
    std::size_t sideAt = 1;
    for (std::size_t i = 0; i < sides_.size(); ++i) {
        sides_[i]->serve({fds_.data() + sideAt, sideFdCounts_[i]});
        sideAt += sideFdCounts_[i];
    }
}

void LineLoop::readRequests() {
    const pollfd line = fds_[0];
    // None was there, or one came while the sides were served: the wait
    // was not for it.
    if (line.fd == kNoLineHandle || line.fd != line_.fd()) {
        return;
    }
    bool lineDown = false;
    if (line.revents & POLLIN) {
        std::array<std::uint8_t, 4096> buffer{};
        const long got = readLine(line.fd, buffer.data(), buffer.size());
        if (got > 0) {
            receivedAt_ = Clock::now();
            quietSince_ = receivedAt_;
            const std::span<const std::uint8_t> bytes{buffer.data(), static_cast<std::size_t>(got)};
            if (options_.trace) {
                trace("<-", bytes);
            }
            responder_.receive(bytes, send_);
        } else {
            lineDown = got == 0 || (errno != EAGAIN && errno != EINTR);
        }
    } else if (line.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        lineDown = true;
    }
    if (!lineDown) {
        return;
    }
    if (line_.hangUp() == LineEnd::HangUp::Gone) {
        forgetFarEnd();
        return;
    }
    // Hang-up (a real tty whose peer went away): wait a little rather than
    // spin.
    pauseAfterHangUp();
}

void LineLoop::forgetFarEnd() {
    queue_.dropAll(settled_);
    responder_.dropPartialRequest();
}

void LineLoop::dropCutOffRequest() {
    if (responder_.inRequest() && !readingHeld() &&
        Clock::now() - quietSince_ >= std::chrono::milliseconds(kPartialFrameQuietMs)) {
        responder_.dropPartialRequest();
    }
}

} // namespace

int runLine(LineEnd &line, LineResponder &responder, const LineOptions &options,
            std::span<SideChannel *const> sides) {
    return LineLoop(line, responder, options, sides).run();
}

} // namespace emulator
