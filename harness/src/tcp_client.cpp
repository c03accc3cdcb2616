#include "harness/tcp_client.h"

#include "harness/clock.h"
#include "text/whole_number.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace harness {

std::optional<SocketAddress> parseSocketUrl(std::string_view url) {
    constexpr std::string_view kScheme = "socket://";
    if (!url.starts_with(kScheme)) {
        return std::nullopt;
    }
    url.remove_prefix(kScheme.size());
    const auto colon = url.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view host = url.substr(0, colon);
    if (host.starts_with('[') && host.ends_with(']')) {
        host = host.substr(1, host.size() - 2);
    }
    const auto port = whole_number::parse<int>(url.substr(colon + 1));
    // Ports outside 1..65535 are refused here, so the casts to 16 bits in the constructor lose
    // nothing.
    if (host.empty() || !port || *port < 1 || *port > 65535) {
        return std::nullopt;
    }
    return SocketAddress{std::string(host), *port};
}

TcpClient::TcpClient(const std::string &url) {
    const auto address = parseSocketUrl(url);
    if (!address) {
        return;
    }
    sockaddr_storage peer{};
    socklen_t length = 0;
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    // inet_pton takes numeric addresses only; a name such as localhost fits neither family and no
    // socket is made.
    if (::inet_pton(AF_INET, address->host.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<std::uint16_t>(address->port));
        std::memcpy(&peer, &v4, sizeof v4);
        length = sizeof v4;
    } else if (::inet_pton(AF_INET6, address->host.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<std::uint16_t>(address->port));
        std::memcpy(&peer, &v6, sizeof v6);
        length = sizeof v6;
    } else {
        return;
    }
    fd_ = ::socket(peer.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return;
    }
    if (::connect(fd_, reinterpret_cast<const sockaddr *>(&peer), length) != 0) {
        close();
        return;
    }
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

TcpClient::~TcpClient() {
    close();
}

void TcpClient::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Keeps a second close, such as the destructor's, from closing a number that another
        // descriptor may have by then.
        fd_ = -1;
    }
}

bool TcpClient::send(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        // The kernel may take only part, so the loop goes on from done. MSG_NOSIGNAL turns a
        // vanished peer into an error return instead of a SIGPIPE.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
}

bool TcpClient::send(std::string_view text) {
    return send({reinterpret_cast<const std::uint8_t *>(text.data()), text.size()});
}

// A result shorter than count means that the limit passed, the peer closed or the read failed.
std::vector<std::uint8_t> TcpClient::receive(std::size_t count, std::chrono::milliseconds limit) {
    std::vector<std::uint8_t> bytes;
    const auto deadline = Clock::now() + limit;
    while (fd_ >= 0 && bytes.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        std::uint8_t buffer[4096];
        // Asks for no more than is missing, so later bytes stay in the socket for the next call:
        // with count 5000, at most 4096 and then the rest.
        const ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

bool TcpClient::receiveToEnd(std::string &bytes, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (fd_ >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // True for the peer's close or reset, false for another error; what arrived before
            // stays appended to bytes.
            return n == 0 || errno == ECONNRESET;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return false;
}

} // namespace harness
