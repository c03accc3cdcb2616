// The emulator's main loop on the printer's side of the line.
#pragma once

#include "emulator/line_pacing.h"
#include "emulator/line_responder.h"
#include "line_options.h"
#include "line_wait.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace emulator {

// The tally as one line on stderr.
void printTally(const control::Tally &tally);

// Input the loop serves beside the line (the control channel): its
// descriptors join the loop's wait, and it is called when they are ready.
class SideChannel {
  public:
    virtual ~SideChannel() = default;
    // Appends the descriptors to wait on, just before the loop waits.
    virtual void addPollFds(std::vector<pollfd> &fds) = 0;
    // The descriptors it appended, with what the wait found on them.
    virtual void serve(std::span<const pollfd> fds) = 0;
    // When it wants to be served though none of its descriptors is ready.
    virtual std::optional<Clock::time_point> wakeAt() const { return std::nullopt; }
};

// The printer's end of the line, as the loop reads and writes it. A tty is
// always there; a TCP listener's line has a far end only while a client is
// connected, and waits on its own descriptors (as a side channel) for the
// next. Whatever was queued for or half received from a far end that has
// gone is dropped by the loop and counted as at the end.
class LineEnd : public SideChannel {
  public:
    // Requests are read from it, replies written to it; kNoLineHandle while
    // nobody is at the far end.
    virtual LineHandle fd() const = 0;
    // Writes what it can of bytes at once, as write(2) does.
    virtual ssize_t write(std::span<const std::uint8_t> bytes) = 0;

    enum class HangUp {
        Stays, // the same far end may come back (a tty's peer): read again after a pause
        Gone,  // the far end has left for good; no fd() until the next one comes
    };
    // Reading found the far end hung up, or the line failed.
    virtual HangUp hangUp() = 0;

    // The name the library opens it by (a tty's path, socket://HOST:PORT).
    virtual std::string name() const = 0;

    // Without descriptors of its own by default.
    void addPollFds(std::vector<pollfd> &) override {}
    void serve(std::span<const pollfd>) override {}
};

// Reads requests from the line and answers them until SIGINT, SIGTERM or
// SIGHUP, serving the line's own descriptors and the side channels in
// between. options are read anew for every reply, so that the control
// channel can change them. When the reply delay changes, or the printer falls
// silent, the replies still waiting for their time are dropped and counted as
// unwritten, as at the end. While more than ReplyQueue::kHoldReadingBytes of
// replies wait, the line is not read: its far end's writes wait instead, as
// on a line with flow control. Returns the process exit status.
int runLine(LineEnd &line, LineResponder &responder, const LineOptions &options,
            std::span<SideChannel *const> sides = {});

} // namespace emulator
