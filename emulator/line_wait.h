// The platform's part of the line loop: the handles it waits on, the wait
// itself, what ends the emulator or asks something of it from outside, and
// reading the line. POSIX (line_wait_posix.cpp): ppoll on descriptors, with
// the emulator's signals let in only while it waits. Windows
// (line_wait_windows.cpp): WaitForMultipleObjects on the sockets' events
// (WSAEventSelect), the events of overlapped operations on pipes, and the
// event the console's Ctrl-C, Ctrl-Break and close set.
#pragma once

#include "emulator/line_pacing.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace emulator {

#ifdef _WIN32
using LineHandle = SOCKET;
inline constexpr LineHandle kNoLineHandle = INVALID_SOCKET;
#else
using LineHandle = int;
inline constexpr LineHandle kNoLineHandle = -1;
#endif

// Installs what ends the emulator (POSIX: SIGINT, SIGTERM, SIGHUP; Windows:
// Ctrl-C, Ctrl-Break, the console closed, the user logging off) and what
// asks it to toggle silence or print the tally (POSIX: SIGUSR1, SIGUSR2).
// They are taken only while the loop waits.
void installSignalHandlers();

// Before the process exits: waits (briefly) until what took a stop from
// outside on a thread of its own (Windows' console handler) has ended.
void awaitOutsideRequestHandlers();

// What came in from outside, counted since the start.
struct OutsideRequests {
    bool stop = false;
    int silenceToggles = 0;
    int tallyRequests = 0;
};
OutsideRequests outsideRequests();

enum class Waited {
    Ready,       // the handles' revents say what is ready, or the time has come
    Interrupted, // something came in from outside: look at outsideRequests()
    Failed,      // the reason is on stderr
};
// Waits until one of fds is ready (an entry of kNoLineHandle is passed
// over), until, or something comes in from outside; without until, for ever.
Waited waitFor(std::vector<pollfd> &fds, std::optional<Clock::time_point> until);

#ifdef _WIN32
// An event the next wait ends on too (that of an overlapped operation on a
// pipe); given anew before every wait, by the side channels' addPollFds.
void alsoWaitOn(HANDLE event);

// Stops the loop as Ctrl-C does, from any thread (the bench's end, --bench).
void requestStop();
#endif

// A short pause after the line hung up, rather than a spin; ended early by a
// stop.
void pauseAfterHangUp();

// Reads what the line holds into buffer: how many bytes, 0 when the far end
// has closed it, below 0 on a failure, with errno EAGAIN when there was
// nothing to read after all.
long readLine(LineHandle line, std::uint8_t *buffer, std::size_t size);

// Waits that end on time, for paced bytes.
void keepWaitsPrecise();

} // namespace emulator
