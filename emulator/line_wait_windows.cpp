// The loop waits in WaitForMultipleObjects: on one event that every socket
// of the wait is tied to (WSAEventSelect), on the events of overlapped pipe
// operations the side channels give (alsoWaitOn), and on the stop event. A
// socket's readiness is then read with WSAPoll without waiting, before and
// after the wait, so that what was ready already is never waited for. The
// console's Ctrl-C, Ctrl-Break, close, log-off and shut-down come on a thread
// of their own and set the stop event. Windows has no signals for silence
// and the tally: the control channel gives both.
#include "line_wait.h"

#include "system_error_text.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace emulator {
namespace {

std::atomic<bool> g_stopRequested{false};
HANDLE g_stopEvent = nullptr;   // set with the stop
HANDLE g_socketEvent = nullptr; // every socket of the wait is tied to it
std::vector<HANDLE> g_alsoWaitOn;
// The thread the last Ctrl-C or Ctrl-Break came on, to be waited for.
std::atomic<HANDLE> g_handlerThread{nullptr};

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: {
        HANDLE self = nullptr;
        ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &self,
                          SYNCHRONIZE, FALSE, 0);
        if (const HANDLE earlier = g_handlerThread.exchange(self)) {
            ::CloseHandle(earlier);
        }
        g_stopRequested = true;
        ::SetEvent(g_stopEvent);
        return TRUE;
    }
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends when the handler returns: give the loop the time
        // to end on its own (the system allows some seconds).
        g_stopRequested = true;
        ::SetEvent(g_stopEvent);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return TRUE;
    default:
        return FALSE;
    }
}

DWORD millisecondsUntil(std::optional<Clock::time_point> until) {
    if (!until) {
        return INFINITE;
    }
    const auto left = std::max(Clock::duration::zero(), *until - Clock::now());
    // Rounded up: a wait that ends early would only spin to its time.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<DWORD>(std::min<long long>(ms, 24LL * 3600 * 1000));
}

// The sockets' readiness now, into fds; whether any is ready.
bool pollNow(std::vector<pollfd> &fds, std::vector<WSAPOLLFD> &used,
             const std::vector<std::size_t> &from) {
    if (used.empty()) {
        return false;
    }
    for (WSAPOLLFD &p : used) {
        p.revents = 0;
    }
    const int n = ::WSAPoll(used.data(), static_cast<ULONG>(used.size()), 0);
    for (std::size_t i = 0; i < from.size(); ++i) {
        fds[from[i]].revents = n > 0 ? used[i].revents : 0;
    }
    return n > 0;
}

long networkEventsOf(short events) {
    long asked = FD_CLOSE;
    if (events & POLLIN) {
        asked |= FD_READ | FD_ACCEPT;
    }
    if (events & POLLOUT) {
        asked |= FD_WRITE | FD_CONNECT;
    }
    return asked;
}

} // namespace

void installSignalHandlers() {
    WSADATA data{};
    ::WSAStartup(MAKEWORD(2, 2), &data);
    g_stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_socketEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void awaitOutsideRequestHandlers() {
    // The handler's thread is still ending as the loop ends on its stop; a
    // process that exits meanwhile can crash in its exit under Wine (status
    // 139 after the tally), so that thread ends first.
    if (const HANDLE thread = g_handlerThread.exchange(nullptr)) {
        ::WaitForSingleObject(thread, 1000);
        ::CloseHandle(thread);
    }
}

OutsideRequests outsideRequests() {
    return {g_stopRequested.load(), 0, 0};
}

void requestStop() {
    g_stopRequested = true;
    ::SetEvent(g_stopEvent);
}

void alsoWaitOn(HANDLE event) {
    g_alsoWaitOn.push_back(event);
}

Waited waitFor(std::vector<pollfd> &fds, std::optional<Clock::time_point> until) {
    std::vector<HANDLE> events{g_stopEvent, g_socketEvent};
    events.insert(events.end(), g_alsoWaitOn.begin(), g_alsoWaitOn.end());
    g_alsoWaitOn.clear();
    if (g_stopRequested) {
        return Waited::Interrupted;
    }
    // WSAPoll takes no empty entries: the entries in use.
    std::vector<WSAPOLLFD> used;
    std::vector<std::size_t> from;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        fds[i].revents = 0;
        if (fds[i].fd != kNoLineHandle) {
            used.push_back(fds[i]);
            from.push_back(i);
        }
    }
    if (pollNow(fds, used, from)) {
        return Waited::Ready;
    }
    // Tied to the event, then looked at once more: what came in between
    // sets the event, what came before is seen now.
    ::ResetEvent(g_socketEvent);
    for (const WSAPOLLFD &p : used) {
        ::WSAEventSelect(p.fd, g_socketEvent, networkEventsOf(p.events));
    }
    if (pollNow(fds, used, from)) {
        return Waited::Ready;
    }
    if (events.size() > MAXIMUM_WAIT_OBJECTS) {
        std::fprintf(stderr, "printer-emulator: more than %d things to wait on\n",
                     MAXIMUM_WAIT_OBJECTS);
        return Waited::Failed;
    }
    const DWORD woke = ::WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(),
                                                FALSE, millisecondsUntil(until));
    if (woke == WAIT_FAILED) {
        std::fprintf(stderr, "printer-emulator: wait: %s\n", lastSystemErrorText().c_str());
        return Waited::Failed;
    }
    if (g_stopRequested) {
        return Waited::Interrupted;
    }
    pollNow(fds, used, from);
    return Waited::Ready;
}

void pauseAfterHangUp() {
    ::WaitForSingleObject(g_stopEvent, 100);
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
