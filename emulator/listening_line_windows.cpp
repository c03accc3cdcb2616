// Winsock: the sockets are non-blocking, and the loop waits on them with
// WSAPoll (line_wait_windows.cpp). A port another program listens on is
// refused: SO_EXCLUSIVEADDRUSE, so that no other program can bind it beside us.
#include "listening_line.h"

#include "system_error_text.h"

#include <mstcpip.h>

#include <array>
#include <cerrno>
#include <cstdio>

namespace emulator {
namespace {

// Connections accepted in one turn of the loop, so that a burst of them
// cannot keep it from the line.
constexpr int kAcceptsPerTurn = 8;
constexpr int kBacklog = 8;

// A client that vanished without closing (a cable pulled, a machine gone)
// is found out within about half a minute, and the line is free again.
constexpr ULONG kKeepAliveIdleMs = 10000;
constexpr ULONG kKeepAliveIntervalMs = 5000;

void setOption(SOCKET s, int level, int name, int value) {
    ::setsockopt(s, level, name, reinterpret_cast<const char *>(&value), sizeof value);
}

bool makeNonBlocking(SOCKET s) {
    u_long on = 1;
    return ::ioctlsocket(s, FIONBIO, &on) == 0;
}

std::string peerName(const sockaddr_storage &peer) {
    return peer.ss_family == AF_INET || peer.ss_family == AF_INET6 ? addressText(peer) : "?";
}

std::string lastSocketError() {
    return systemErrorText(::WSAGetLastError());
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
    WSADATA data{};
    ::WSAStartup(MAKEWORD(2, 2), &data);
    const std::string asked = addressText(address.address);
    listenFd_ = ::WSASocketW(address.address.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                             WSA_FLAG_NO_HANDLE_INHERIT);
    if (listenFd_ == INVALID_SOCKET) {
        std::fprintf(stderr, "printer-emulator: --listen %s: %s\n", asked.c_str(),
                     lastSocketError().c_str());
        return false;
    }
    // Windows lets a second program bind a port with SO_REUSEADDR and take
    // its connections: this one keeps the port to itself.
    setOption(listenFd_, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
    int length = sizeof bound_;
    if (::bind(listenFd_, reinterpret_cast<const sockaddr *>(&address.address),
               static_cast<int>(address.length)) != 0 ||
        ::listen(listenFd_, kBacklog) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&bound_), &length) != 0 ||
        !makeNonBlocking(listenFd_)) {
        std::fprintf(stderr, "printer-emulator: --listen %s: cannot listen there: %s\n",
                     asked.c_str(), lastSocketError().c_str());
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
    for (SOCKET s : refused_) {
        ::closesocket(s);
    }
    if (clientFd_ != INVALID_SOCKET) {
        ::closesocket(clientFd_);
    }
    if (listenFd_ != INVALID_SOCKET) {
        ::closesocket(listenFd_);
    }
}

std::string ListeningLine::name() const {
    return "socket://" + addressText(bound_);
}

ssize_t ListeningLine::write(std::span<const std::uint8_t> bytes) {
    const int n = ::send(clientFd_, reinterpret_cast<const char *>(bytes.data()),
                         static_cast<int>(bytes.size()), 0);
    if (n == SOCKET_ERROR) {
        errno = ::WSAGetLastError() == WSAEWOULDBLOCK ? EAGAIN : EPIPE;
        return -1;
    }
    return n;
}

ListeningLine::HangUp ListeningLine::hangUp() {
    if (clientFd_ != INVALID_SOCKET) {
        ::closesocket(clientFd_);
        clientFd_ = INVALID_SOCKET;
        std::fprintf(stderr, "printer-emulator: client %s left\n", clientName_.c_str());
    }
    return HangUp::Gone;
}

void ListeningLine::addPollFds(std::vector<pollfd> &fds) {
    fds.push_back(pollfd{listenFd_, POLLIN, 0});
    for (SOCKET s : refused_) {
        fds.push_back(pollfd{s, POLLIN, 0});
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
        int length = sizeof peer;
        const SOCKET s = ::accept(listenFd_, reinterpret_cast<sockaddr *>(&peer), &length);
        if (s == INVALID_SOCKET) {
            if (::WSAGetLastError() == WSAECONNRESET) {
                continue; // one that left before it was taken
            }
            return; // none left (WSAEWOULDBLOCK), or none to be had now
        }
        // A socket accepted from a non-blocking one is non-blocking too;
        // said again, since nothing else may ever wait on it.
        makeNonBlocking(s);
        ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
        if (clientFd_ == INVALID_SOCKET) {
            take(s, peerName(peer));
        } else {
            refuse(s, peerName(peer));
        }
    }
}

void ListeningLine::take(LineHandle s, const std::string &peer) {
    // Paced replies go out a byte at a time: each byte when it is due.
    setOption(s, IPPROTO_TCP, TCP_NODELAY, 1);
    tcp_keepalive keepAlive{1, kKeepAliveIdleMs, kKeepAliveIntervalMs};
    DWORD returned = 0;
    ::WSAIoctl(s, SIO_KEEPALIVE_VALS, &keepAlive, sizeof keepAlive, nullptr, 0, &returned, nullptr,
               nullptr);
    clientFd_ = s;
    clientName_ = peer;
    std::fprintf(stderr, "printer-emulator: client %s connected\n", peer.c_str());
}

void ListeningLine::refuse(LineHandle s, const std::string &peer) {
    // A new connection's buffer holds the line whole; then the end of the
    // stream. Closed only once the client closes: closing with its bytes
    // unread would reset the connection, and the line could be lost.
    ::send(s, kBusyLine.data(), static_cast<int>(kBusyLine.size()), 0);
    ::shutdown(s, SD_SEND);
    if (refused_.size() >= kMaxRefused) {
        ::closesocket(refused_.front());
        refused_.pop_front();
    }
    refused_.push_back(s);
    std::fprintf(stderr, "printer-emulator: client %s refused: another client is connected\n",
                 peer.c_str());
}

void ListeningLine::drainRefused(std::span<const pollfd> fds) {
    std::deque<LineHandle> kept;
    for (const pollfd &p : fds) {
        bool closed = false;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            std::array<char, 4096> discarded{};
            const int n = ::recv(p.fd, discarded.data(), static_cast<int>(discarded.size()), 0);
            closed = n == 0 || (n == SOCKET_ERROR && ::WSAGetLastError() != WSAEWOULDBLOCK);
        }
        if (closed) {
            ::closesocket(p.fd);
        } else {
            kept.push_back(p.fd);
        }
    }
    refused_ = std::move(kept);
}

} // namespace emulator
