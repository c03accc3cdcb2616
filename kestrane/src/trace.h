// The exchange trace: with KESTRANE_TRACE naming a file, one line per open,
// close and sequence is appended to it (format: docs/printer-link.md). The
// trace only watches: whatever happens to its file, the calls return what
// they would return without it.
#pragma once

#include "serial_port.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kestrane::trace {

// Whether a trace is being written. The first call reads KESTRANE_TRACE and
// opens the file; a file that cannot be opened or written turns the trace off
// for the rest of the process, with one line on standard error saying why.
bool on();

// When a call began, on the wall clock (for the line) and on the steady one
// (for durations).
struct CallStart {
    std::chrono::system_clock::time_point wall = std::chrono::system_clock::now();
    Clock::time_point steady = Clock::now();
};

// Each record turns the last error into the line's error text when result is
// not 0; port is empty when no port is open or the number is none.
void recordOpen(const CallStart &start, int port, const std::string &device, int baud, int timeoutA,
                int timeoutB, int result);
void recordClose(const CallStart &start, std::optional<int> port);

// The bytes of one sequence: beginExchange forgets the previous ones, the
// watched port (traced_port.h) notes what it sends and reads, recordExchange
// writes them out with the result.
void beginExchange();
void noteSent(std::span<const std::uint8_t> request);
void noteReceived(std::span<const std::uint8_t> bytes);
void recordExchange(const CallStart &start, std::optional<int> port, int sequence, int mode,
                    int result);

// The line of the open port failed in an exchange: written after that
// exchange's record, with its error (the last error).
void recordLineLost(int port, const std::string &device);
// The lost line was opened again at reopenStart (it took attempts reopens,
// this one included, and was lost at lostAt); written at once, ahead of the
// record of the exchange that follows.
void recordLineBack(const CallStart &reopenStart, int port, const std::string &device, int attempts,
                    Clock::time_point lostAt);

} // namespace kestrane::trace
