#include "listening_line.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

namespace emulator {
namespace {

// Connections accepted in one turn of the loop, so that a burst of them
// cannot keep it from the line.
constexpr int kAcceptsPerTurn = 8;
constexpr int kBacklog = 8;

// A client that vanished without closing (a cable pulled, a machine gone)
// is found out within about half a minute, and the line is free again.
constexpr int kKeepAliveIdleSeconds = 10;
constexpr int kKeepAliveIntervalSeconds = 5;
constexpr int kKeepAliveProbes = 3;

void setOption(int fd, int level, int name, int value) {
    ::setsockopt(fd, level, name, &value, sizeof value);
}

std::string peerName(const sockaddr_storage &peer) {
    return peer.ss_family == AF_INET || peer.ss_family == AF_INET6 ? addressText(peer) : "?";
}

} // namespace

std::unique_ptr<ListeningLine> ListeningLine::open(const ListenAddress &address) {
    std::unique_ptr<ListeningLine> line(new ListeningLine);
    if (!line->listenOn(address)) {
        return nullptr;
    }
    return line;
}

bool ListeningLine::listenOn(const ListenAddress &address) {
    const std::string asked = addressText(address.address);
    listenFd_ = ::socket(address.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        std::fprintf(stderr, "printer-emulator: --listen %s: %s\n", asked.c_str(),
                     std::strerror(errno));
        return false;
    }
    // A restarted emulator takes its port again at once, whatever
    // connections of the last one are still winding down.
    setOption(listenFd_, SOL_SOCKET, SO_REUSEADDR, 1);
    socklen_t length = sizeof bound_;
    if (::bind(listenFd_, reinterpret_cast<const sockaddr *>(&address.address), address.length) !=
            0 ||
        ::listen(listenFd_, kBacklog) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&bound_), &length) != 0) {
        std::fprintf(stderr, "printer-emulator: --listen %s: cannot listen there: %s\n",
                     asked.c_str(), std::strerror(errno));
        return false;
    }
    if (address.wildcard()) {
        std::fprintf(stderr,
                     "printer-emulator: warning: listening on every address of this machine "
                     "(%s): anyone on the network can print\n",
                     addressText(bound_).c_str());
    } else if (!address.loopback()) {
        std::fprintf(stderr,
                     "printer-emulator: warning: listening on %s, not on loopback: anyone "
                     "on that network can print\n",
                     addressText(bound_).c_str());
    }
    return true;
}

ListeningLine::~ListeningLine() {
    for (int fd : refused_) {
        ::close(fd);
    }
    if (clientFd_ >= 0) {
        ::close(clientFd_);
    }
    if (listenFd_ >= 0) {
        ::close(listenFd_);
    }
}

std::string ListeningLine::name() const {
    return "socket://" + addressText(bound_);
}

ssize_t ListeningLine::write(std::span<const std::uint8_t> bytes) {
    // A client gone is an error of this write, never a signal.
    return ::send(clientFd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

ListeningLine::HangUp ListeningLine::hangUp() {
    if (clientFd_ >= 0) {
        ::close(clientFd_);
        clientFd_ = -1;
        std::fprintf(stderr, "printer-emulator: client %s left\n", clientName_.c_str());
    }
    return HangUp::Gone;
}

void ListeningLine::addPollFds(std::vector<pollfd> &fds) {
    fds.push_back(pollfd{listenFd_, POLLIN, 0});
    for (int fd : refused_) {
        fds.push_back(pollfd{fd, POLLIN, 0});
    }
}

void ListeningLine::serve(std::span<const pollfd> fds) {
    // The refused first: accepting may push the oldest of them out.
    drainRefused(fds.subspan(1));
    if (fds[0].revents & POLLIN) {
        acceptWaiting();
    }
}

void ListeningLine::acceptWaiting() {
    for (int i = 0; i < kAcceptsPerTurn; ++i) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr *>(&peer), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return; // none left (EAGAIN), or none to be had now
        }
        if (clientFd_ < 0) {
            take(fd, peerName(peer));
        } else {
            refuse(fd, peerName(peer));
        }
    }
}

void ListeningLine::take(int fd, const std::string &peer) {
    // Paced replies go out a byte at a time: each byte when it is due.
    setOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    setOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    setOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveIdleSeconds);
    setOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveIntervalSeconds);
    setOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepAliveProbes);
    clientFd_ = fd;
    clientName_ = peer;
    std::fprintf(stderr, "printer-emulator: client %s connected\n", peer.c_str());
}

void ListeningLine::refuse(int fd, const std::string &peer) {
    // A new connection's buffer holds the line whole; then the end of the
    // stream. Closed only once the client closes: closing with its bytes
    // unread would reset the connection, and the line could be lost.
    ::send(fd, kBusyLine.data(), kBusyLine.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    if (refused_.size() >= kMaxRefused) {
        ::close(refused_.front());
        refused_.pop_front();
    }
    refused_.push_back(fd);
    std::fprintf(stderr, "printer-emulator: client %s refused: another client is connected\n",
                 peer.c_str());
}

void ListeningLine::drainRefused(std::span<const pollfd> fds) {
    std::deque<int> kept;
    for (const pollfd &p : fds) {
        bool closed = false;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            std::array<char, 4096> discarded{};
            const ssize_t n = ::recv(p.fd, discarded.data(), discarded.size(), MSG_DONTWAIT);
            closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
        }
        if (closed) {
            ::close(p.fd);
        } else {
            kept.push_back(p.fd);
        }
    }
    refused_ = std::move(kept);
}

} // namespace emulator
