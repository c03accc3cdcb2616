// The emulator's main loop on the printer's side of the line.
#pragma once

#include "emulator/line_responder.h"

#include <csignal>

namespace emulator {

struct LineOptions {
    int paceBaud = 0;     // when above 0, every byte takes as long as at this speed (8N1)
    int replyDelayMs = 0; // extra wait before each reply
    bool trace = false;   // time, direction and hex of every chunk on stderr
};

// Blocks SIGINT, SIGTERM, SIGHUP, SIGUSR1 and SIGUSR2 and installs their
// handlers; the loop lets them in only while it waits. SIGUSR1 toggles
// silence, SIGUSR2 prints the tally.
void installSignalHandlers();

// The tally as one line on stderr.
void printTally(const Tally &tally);

// Reads requests from fd and answers them until SIGINT or SIGTERM.
// Returns the process exit status.
int runLine(int fd, LineResponder &responder, const LineOptions &options);

} // namespace emulator
