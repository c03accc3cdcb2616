// POSIX backend of a line over TCP: a non-blocking connected socket, poll()
// with deadlines, MSG_NOSIGNAL so that a peer that has gone never raises
// SIGPIPE in the caller's process.
#include "network_line.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

namespace kestrane {
namespace {

// discardInput drops at most this much in one call, so that a peer that
// floods cannot keep it reading.
constexpr std::size_t kMostDroppedAtOnce = 64 * 1024;

int waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, millisecondsUntil(deadline));
        if (n > 0) {
            return p.revents;
        }
        if (n == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

// The error pending on the socket, or fallback when it has none.
int pendingError(int fd, int fallback) {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error == 0) {
        return fallback;
    }
    return error;
}

class PosixNetworkLine final : public SerialPort {
  public:
    explicit PosixNetworkLine(int fd) : fd_(fd) {}
    ~PosixNetworkLine() override { ::close(fd_); }
    PosixNetworkLine(const PosixNetworkLine &) = delete;
    PosixNetworkLine &operator=(const PosixNetworkLine &) = delete;

    IoResult writeAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                return {IoStatus::Failed, done, errno};
            }
            const int revents = waitFor(fd_, POLLOUT, deadline);
            if (revents == 0) {
                return {IoStatus::TimedOut, done, 0};
            }
            if (revents < 0) {
                return {IoStatus::Failed, done, errno};
            }
            if ((revents & (POLLERR | POLLHUP | POLLNVAL)) && !(revents & POLLOUT)) {
                return {IoStatus::Failed, done, pendingError(fd_, ECONNRESET)};
            }
        }
        return {IoStatus::Ok, done, 0};
    }

    // Waits first, then reads, as the tty does. A read of 0 is the peer's
    // close: the line is gone.
    IoResult readSome(std::span<std::uint8_t> into, Clock::time_point deadline) override {
        for (;;) {
            const int revents = waitFor(fd_, POLLIN, deadline);
            if (revents == 0) {
                return {IoStatus::TimedOut, 0, 0};
            }
            if (revents < 0) {
                return {IoStatus::Failed, 0, errno};
            }
            if ((revents & (POLLERR | POLLNVAL)) && !(revents & POLLIN)) {
                return {IoStatus::Failed, 0, pendingError(fd_, ECONNRESET)};
            }
            const ssize_t n = ::recv(fd_, into.data(), into.size(), MSG_DONTWAIT);
            if (n > 0) {
                return {IoStatus::Ok, static_cast<std::size_t>(n), 0};
            }
            if (n == 0) {
                return {IoStatus::Failed, 0, ECONNRESET};
            }
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                continue;
            }
            return {IoStatus::Failed, 0, errno};
        }
    }

    // Takes what has arrived, without waiting; a close or an error is left
    // for the next read to report.
    std::span<const std::uint8_t> discardInput() override {
        std::size_t kept = 0;
        std::size_t dropped = 0;
        std::array<std::uint8_t, 4096> scratch{};
        while (dropped < kMostDroppedAtOnce) {
            const ssize_t n = ::recv(fd_, scratch.data(), scratch.size(), MSG_DONTWAIT);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                break;
            }
            const std::size_t count = static_cast<std::size_t>(n);
            const std::size_t room = stale_.size() - kept;
            std::memcpy(stale_.data() + kept, scratch.data(), std::min(room, count));
            kept += std::min(room, count);
            dropped += count;
        }
        return {stale_.data(), kept};
    }

    // Bytes given to TCP are on their way: nothing to take back.
    void discardOutput() override {}

  private:
    int fd_;
    std::array<std::uint8_t, 256> stale_{}; // what discardInput read last
};

OpenFailure classifyConnectError(int error) {
    switch (error) {
    case ECONNREFUSED:
        return OpenFailure::Refused;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
    case ETIMEDOUT:
    case EADDRNOTAVAIL:
        return OpenFailure::Unreachable;
    default:
        return OpenFailure::OpenFailed;
    }
}

OpenResult failed(int fd, int error) {
    ::close(fd);
    return {nullptr, classifyConnectError(error), error};
}

OpenResult connectTo(const sockaddr *address, socklen_t size, Clock::time_point deadline) {
    const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return {nullptr, OpenFailure::OpenFailed, errno};
    }
    // One small frame per request: sent at once, not held back for more.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    if (::connect(fd, address, size) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) {
            return failed(fd, errno);
        }
        const int revents = waitFor(fd, POLLOUT, deadline);
        if (revents == 0) {
            return failed(fd, ETIMEDOUT);
        }
        if (revents < 0) {
            return failed(fd, errno);
        }
        if (const int error = pendingError(fd, 0); error != 0) {
            return failed(fd, error);
        }
    }
    return {std::make_unique<PosixNetworkLine>(fd), OpenFailure::None, 0};
}

} // namespace

OpenResult connectToNumericHost(const std::string &host, std::uint16_t port,
                                Clock::time_point deadline) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
        return connectTo(reinterpret_cast<const sockaddr *>(&v4), sizeof v4, deadline);
    }
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    if (::inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
        return connectTo(reinterpret_cast<const sockaddr *>(&v6), sizeof v6, deadline);
    }
    return {nullptr, OpenFailure::BadAddress, EINVAL};
}

} // namespace kestrane
