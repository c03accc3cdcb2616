/*
 * Listens on a loopback port and runs a given function on each accepted connection, one at a time,
 * on a thread of its own. The constructor starts that thread; the destructor sets stopping_ and
 * joins it before closing the listener. accepted_ and served_ let waitUntilServed() tell from
 * another thread when the connections are done.
 */
#include "harness/scripted_server.h"

#include "harness/clock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace harness {

ScriptedServer::ScriptedServer(Serve serve, int family) : serve_(std::move(serve)) {
    listener_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        throw std::runtime_error("scripted server: no socket");
    }
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage address{};
    socklen_t size = 0;
    if (family == AF_INET6) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_loopback;
        size = sizeof *v6;
    } else {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&address);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof *v4;
    }
    // The port in address is still 0, so bind picks a free one and getsockname writes it back for
    // port_.
    listening_ = ::bind(listener_, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
                 ::listen(listener_, 8) == 0 &&
                 ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size) == 0;
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port
                                     : reinterpret_cast<sockaddr_in *>(&address)->sin_port);
    thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

std::string ScriptedServer::url(const std::string &scheme, const std::string &host) const {
    return scheme + "://" + host + ":" + std::to_string(port_);
}

bool ScriptedServer::waitUntilServed(std::chrono::milliseconds limit) const {
    const auto end = Clock::now() + limit;
    // Needs at least one connection: 0 accepted keeps waiting, and so does 2 accepted with 1
    // served.
    while (accepted_ == 0 || served_ < accepted_) {
        if (Clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ScriptedServer::run() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        // A short wait, so that stopping_ is noticed even when nobody connects.
        if (::poll(&p, 1, 20) <= 0) {
            continue;
        }
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        ++accepted_;
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Gets stopping_ so that it can give up early: the destructor's join lasts until it
        // returns. It must leave fd open, since the next line closes it.
        serve_(fd, stopping_);
        ::close(fd);
        ++served_;
    }
}

} // namespace harness
