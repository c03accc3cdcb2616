// Writing replies onto the line, optionally as slowly as a real serial line
// would deliver them. Shared by the emulator program and the benchmark's
// in-process emulator.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace emulator {

using Clock = std::chrono::steady_clock;

// How long one byte (start bit, 8 data bits, stop bit) takes at baud; zero
// when baud is 0 or less, meaning no pacing.
std::chrono::nanoseconds byteTimeAt(int baud);

void sleepUntil(Clock::time_point when);

// Writes all bytes, waiting up to giveUpMs each time the line has no room;
// gives up on a dead or stuck line. Returns whether everything was written.
bool writeBounded(int fd, std::span<const std::uint8_t> bytes, int giveUpMs);

// Sends a reply to a request of requestSize bytes that has just been read.
// Unpaced (byteTime zero) the reply goes out in one write after extraDelay.
// Paced, the request is taken to have needed its own byte times on the line,
// and each reply byte is handed over when its stop bit would have gone out.
void sendReply(int fd, std::span<const std::uint8_t> reply, std::size_t requestSize,
               std::chrono::nanoseconds byteTime, Clock::duration extraDelay, int giveUpMs);

} // namespace emulator
