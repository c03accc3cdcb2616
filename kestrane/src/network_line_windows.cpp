// Winsock backend of a line over TCP: a non-blocking connected socket and
// select() with deadlines. select() rather than WSAPoll: WSAPoll does not
// report a connection that failed on some Windows versions.
#include "network_line.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>
#include <cstring>

namespace kestrane {
namespace {

constexpr std::size_t kMostDroppedAtOnce = 64 * 1024;

// Winsock is started once for the process and left running: the library may
// be used again after any close, and the process's end cleans up.
int startWinsock() {
    // The static is set once, even when threads meet here, and a failure stays: later calls get
    // the same error without another WSAStartup. WSAStartup returns its error directly, not
    // through WSAGetLastError.
    static const int started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return started;
}

int lastSocketError() {
    return ::WSAGetLastError();
}

enum class Ready { No, Yes, Error };

// Waits until socket is writable (forWrite) or readable, or deadline.
// Error: select itself failed, or (connecting) the connection failed.
Ready waitFor(SOCKET socket, bool forWrite, Clock::time_point deadline) {
    fd_set wanted;
    fd_set failed;
    FD_ZERO(&wanted);
    FD_ZERO(&failed);
    FD_SET(socket, &wanted);
    FD_SET(socket, &failed);
    const int ms = millisecondsUntil(deadline);
    // timeval counts microseconds: 1500 ms becomes 1 s and 500000 µs.
    timeval wait{ms / 1000, (ms % 1000) * 1000};
    // Winsock ignores the first argument. It reports a failed connect in the last set, not as
    // writable, so without that set a refused connection would look like a time-out.
    const int n =
        ::select(0, forWrite ? nullptr : &wanted, forWrite ? &wanted : nullptr, &failed, &wait);
    if (n == 0) {
        return Ready::No;
    }
    if (n < 0 || FD_ISSET(socket, &failed)) {
        return Ready::Error;
    }
    return Ready::Yes;
}

// A fallback of 0 asks whether there is an error at all; a non-zero one gives a line known to have
// failed some code to report. Reading SO_ERROR also clears it.
int pendingError(SOCKET socket, int fallback) {
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &size) != 0 ||
        error == 0) {
        return fallback;
    }
    return error;
}

// These codes mean wait and try again, not failure. A non-blocking connect under way gives
// WSAEWOULDBLOCK, where POSIX has EINPROGRESS.
bool wouldBlock(int error) {
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS || error == WSAEINTR;
}

// At most this much per send or recv call: the calls take an int.
int chunk(std::size_t size) {
    // The limit is applied before the cast, so a huge size cannot turn negative. A 3 MiB write
    // goes out in calls of at most 1048576 bytes, as writeAll loops over the rest.
    return static_cast<int>(std::min<std::size_t>(size, 1 << 20));
}

// Owns the connected socket; copying is deleted because two owners would close the same handle.
// The socket must already be non-blocking, or send and recv could wait past the deadline.
class WindowsNetworkLine final : public SerialPort {
  public:
    explicit WindowsNetworkLine(SOCKET socket) : socket_(socket) {}
    ~WindowsNetworkLine() override { ::closesocket(socket_); }
    WindowsNetworkLine(const WindowsNetworkLine &) = delete;
    WindowsNetworkLine &operator=(const WindowsNetworkLine &) = delete;

    // Sends first and waits only when the socket takes no more, so the deadline counts only then.
    // The count sent comes back with failures too: if 200 of 300 bytes went and no room comes in
    // time, the result is TimedOut with 200.
    IoResult writeAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const int n = ::send(socket_, reinterpret_cast<const char *>(bytes.data() + done),
                                 chunk(bytes.size() - done), 0);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            const int error = lastSocketError();
            if (!wouldBlock(error)) {
                return {IoStatus::Failed, done, error};
            }
            const Ready ready = waitFor(socket_, true, deadline);
            if (ready == Ready::No) {
                return {IoStatus::TimedOut, done, 0};
            }
            if (ready == Ready::Error) {
                return {IoStatus::Failed, done, pendingError(socket_, WSAECONNRESET)};
            }
        }
        return {IoStatus::Ok, done, 0};
    }

    // Waits, then returns the first bytes to arrive without trying to fill into. A recv that would
    // block after all goes back to waiting under the same deadline. into must not be empty: a recv
    // of 0 bytes would pass for a close.
    IoResult readSome(std::span<std::uint8_t> into, Clock::time_point deadline) override {
        for (;;) {
            const Ready ready = waitFor(socket_, false, deadline);
            if (ready == Ready::No) {
                return {IoStatus::TimedOut, 0, 0};
            }
            if (ready == Ready::Error) {
                return {IoStatus::Failed, 0, pendingError(socket_, WSAECONNRESET)};
            }
            const int n =
                ::recv(socket_, reinterpret_cast<char *>(into.data()), chunk(into.size()), 0);
            if (n > 0) {
                return {IoStatus::Ok, static_cast<std::size_t>(n), 0};
            }
            if (n == 0) {
                return {IoStatus::Failed, 0, WSAECONNRESET}; // the peer closed
            }
            const int error = lastSocketError();
            if (!wouldBlock(error)) {
                return {IoStatus::Failed, 0, error};
            }
        }
    }

    // Takes what has arrived without waiting and returns the first 256 bytes of it. The span
    // points into stale_, so the next call overwrites it. A close or an error just ends the loop,
    // unreported.
    std::span<const std::uint8_t> discardInput() override {
        std::size_t kept = 0;
        std::size_t dropped = 0;
        std::array<char, 4096> scratch{};
        while (dropped < kMostDroppedAtOnce) {
            const int n = ::recv(socket_, scratch.data(), static_cast<int>(scratch.size()), 0);
            if (n <= 0) {
                break;
            }
            const std::size_t count = static_cast<std::size_t>(n);
            // With 200 bytes kept and 100 read, 56 are copied and 100 counted as dropped. Once
            // stale_ is full this is 0, and the loop still drains the socket.
            const std::size_t taken = std::min(stale_.size() - kept, count);
            std::memcpy(stale_.data() + kept, scratch.data(), taken);
            kept += taken;
            dropped += count;
        }
        return {stale_.data(), kept};
    }

    // Bytes given to TCP are on their way: nothing to take back.
    void discardOutput() override {}

  private:
    SOCKET socket_;
    std::array<std::uint8_t, 256> stale_{};
};

// The split matters to openNetworkLine: on localhost it goes on to ::1 only after Refused.
OpenFailure classifyConnectError(int error) {
    switch (error) {
    case WSAECONNREFUSED:
        return OpenFailure::Refused;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
    case WSAEHOSTDOWN:
    case WSAETIMEDOUT:
    case WSAEADDRNOTAVAIL:
        return OpenFailure::Unreachable;
    default:
        return OpenFailure::OpenFailed;
    }
}

// error is read by the caller before closesocket runs, which may change the thread's last error.
OpenResult failed(SOCKET socket, int error) {
    ::closesocket(socket);
    return {nullptr, classifyConnectError(error), error};
}

OpenResult connectTo(const sockaddr *address, int size, Clock::time_point deadline) {
    if (const int error = startWinsock(); error != 0) {
        return {nullptr, OpenFailure::OpenFailed, error};
    }
    // Not inheritable: a child process holding the handle would keep the connection open after
    // closesocket here.
    const SOCKET socket = ::WSASocketW(address->sa_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                       WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        return {nullptr, OpenFailure::OpenFailed, lastSocketError()};
    }
    // Must come before connect, which would otherwise block for as long as the system likes, past
    // the deadline.
    u_long nonBlocking = 1;
    if (::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) {
        return failed(socket, lastSocketError());
    }
    // One small frame per request: sent at once, not held back for more.
    const BOOL on = TRUE;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);

    if (::connect(socket, address, size) != 0) {
        const int error = lastSocketError();
        if (!wouldBlock(error)) {
            return failed(socket, error);
        }
        const Ready ready = waitFor(socket, true, deadline);
        if (ready == Ready::No) {
            return failed(socket, WSAETIMEDOUT);
        }
        if (ready == Ready::Error) {
            return failed(socket, pendingError(socket, WSAECONNREFUSED));
        }
        if (const int pending = pendingError(socket, 0); pending != 0) {
            return failed(socket, pending);
        }
    }
    return {std::make_unique<WindowsNetworkLine>(socket), OpenFailure::None, 0};
}

} // namespace

// The family is found by trying: "::1" fails as IPv4 and passes as IPv6. "localhost" is neither
// and would end as BadAddress, so openNetworkLine replaces it first.
OpenResult connectToNumericHost(const std::string &host, std::uint16_t port,
                                Clock::time_point deadline) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = ::htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
        return connectTo(reinterpret_cast<const sockaddr *>(&v4), sizeof v4, deadline);
    }
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = ::htons(port);
    if (::inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
        return connectTo(reinterpret_cast<const sockaddr *>(&v6), sizeof v6, deadline);
    }
    return {nullptr, OpenFailure::BadAddress, WSAEINVAL};
}

} // namespace kestrane
