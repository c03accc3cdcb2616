// The loop waits in WSAPoll on its sockets. The console's Ctrl-C,
// Ctrl-Break, close, log-off and shut-down come on a thread of their own;
// the handler marks the stop and sends a byte to a loopback socket that the
// loop always waits on, so the wait ends at once. Windows has no signals for
// silence and the tally: the control channel gives both.
#include "line_wait.h"

#include "system_error_text.h"

#include <windows.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace emulator {
namespace {

std::atomic<bool> g_stopRequested{false};
// A UDP socket bound to loopback and connected to itself: what the handler
// sends there wakes the wait.
SOCKET g_wake = INVALID_SOCKET;

void wakeLoop() {
    if (g_wake != INVALID_SOCKET) {
        const char byte = 1;
        ::send(g_wake, &byte, 1, 0);
    }
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        g_stopRequested = true;
        wakeLoop();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends when the handler returns: give the loop the time
        // to end on its own (the system allows some seconds).
        g_stopRequested = true;
        wakeLoop();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return TRUE;
    default:
        return FALSE;
    }
}

SOCKET makeWakeSocket() {
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        return s;
    }
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof self;
    u_long nonBlocking = 1;
    if (::bind(s, reinterpret_cast<const sockaddr *>(&self), sizeof self) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr *>(&self), &length) != 0 ||
        ::connect(s, reinterpret_cast<const sockaddr *>(&self), sizeof self) != 0 ||
        ::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        ::closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

void drainWakeSocket() {
    char bytes[64];
    while (::recv(g_wake, bytes, sizeof bytes, 0) > 0) {
    }
}

int millisecondsUntil(std::optional<Clock::time_point> until) {
    if (!until) {
        return -1;
    }
    const auto left = std::max(Clock::duration::zero(), *until - Clock::now());
    // Rounded up: a wait that ends early would only spin to its time.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, 24LL * 3600 * 1000));
}

} // namespace

void installSignalHandlers() {
    WSADATA data{};
    ::WSAStartup(MAKEWORD(2, 2), &data);
    g_wake = makeWakeSocket();
    if (g_wake == INVALID_SOCKET) {
        std::fprintf(stderr, "printer-emulator: no socket to wake the loop: %s\n",
                     systemErrorText(::WSAGetLastError()).c_str());
    }
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

OutsideRequests outsideRequests() {
    return {g_stopRequested.load(), 0, 0};
}

Waited waitFor(std::vector<pollfd> &fds, std::optional<Clock::time_point> until) {
    // WSAPoll takes no empty entries and no empty set: the entries in use,
    // and the wake socket always.
    std::vector<WSAPOLLFD> used;
    std::vector<std::size_t> from;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        fds[i].revents = 0;
        if (fds[i].fd != kNoLineHandle) {
            used.push_back(fds[i]);
            from.push_back(i);
        }
    }
    if (g_wake != INVALID_SOCKET) {
        used.push_back(WSAPOLLFD{g_wake, POLLIN, 0});
    }
    if (g_stopRequested) {
        return Waited::Interrupted;
    }
    const int n = ::WSAPoll(used.data(), static_cast<ULONG>(used.size()), millisecondsUntil(until));
    if (n == SOCKET_ERROR) {
        std::fprintf(stderr, "printer-emulator: poll: %s\n",
                     systemErrorText(::WSAGetLastError()).c_str());
        return Waited::Failed;
    }
    for (std::size_t i = 0; i < from.size(); ++i) {
        fds[from[i]].revents = used[i].revents;
    }
    if (g_wake != INVALID_SOCKET && used.back().revents != 0) {
        drainWakeSocket();
        return Waited::Interrupted;
    }
    return Waited::Ready;
}

void pauseAfterHangUp() {
    std::vector<pollfd> none;
    waitFor(none, Clock::now() + std::chrono::milliseconds(100));
}

long readLine(LineHandle line, std::uint8_t *buffer, std::size_t size) {
    const int got = ::recv(line, reinterpret_cast<char *>(buffer),
                           static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0);
    if (got == SOCKET_ERROR) {
        errno = ::WSAGetLastError() == WSAEWOULDBLOCK ? EAGAIN : EIO;
        return -1;
    }
    return got;
}

void keepWaitsPrecise() {
    ::timeBeginPeriod(1);
}

} // namespace emulator
