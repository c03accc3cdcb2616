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

// Waits until when, sleeping for all but its last stretch, which is waited out
// awake: sleeps end late by tens of microseconds, sometimes more.
void waitPreciselyUntil(Clock::time_point when);

// Sleeps end late; a wait that ends this close to its aim is finished awake.
inline constexpr auto kAwakeStretch = std::chrono::microseconds(200);

// Sends a reply to a request of requestSize bytes that has just been read,
// blocking until it is out. Unpaced (byteTime zero) the reply goes out in one
// write after extraDelay. Paced, the request is taken to have needed its own
// byte times on the line, and each reply byte is handed over when its stop
// bit would have gone out. Returns whether the whole reply was written.
bool sendReply(int fd, std::span<const std::uint8_t> reply, std::size_t requestSize,
               std::chrono::nanoseconds byteTime, Clock::duration extraDelay, int giveUpMs);

} // namespace emulator
