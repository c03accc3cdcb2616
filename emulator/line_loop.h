// The emulator's main loop on the printer's side of the line.
#pragma once

#include "emulator/line_responder.h"
#include "line_options.h"

#include <csignal>
#include <poll.h>
#include <span>
#include <vector>

namespace emulator {

// Blocks SIGINT, SIGTERM, SIGHUP, SIGUSR1 and SIGUSR2 and installs their
// handlers; the loop lets them in only while it waits. SIGUSR1 toggles
// silence, SIGUSR2 prints the tally.
void installSignalHandlers();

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
};

// Reads requests from fd and answers them until SIGINT, SIGTERM or SIGHUP,
// serving the side channels in between. options are read anew for every
// reply, so that the control channel can change them. When the reply delay
// changes, or the printer falls silent, the replies still waiting for their
// time are dropped and counted as unwritten, as at the end. Returns the
// process exit status.
int runLine(int fd, LineResponder &responder, const LineOptions &options,
            std::span<SideChannel *const> sides = {});

} // namespace emulator
