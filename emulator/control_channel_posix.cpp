#include "control_channel.h"

#include "control_channel/protocol.h"
#include "text/hex_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace emulator {

struct ControlChannel::Connection {
    explicit Connection(int socket) : fd(socket) {}
    ~Connection() { ::close(fd); }
    int fd;
};

struct ControlChannel::Endpoint {
    int listenFd = -1;
    std::string socketPath;
    dev_t socketDevice = 0; // the socket file made, so that only it is removed
    ino_t socketInode = 0;
};

namespace {

bool fillAddress(const std::string &path, sockaddr_un &address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether a program still listens on the socket at path.
bool someoneListens(const sockaddr_un &address) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return true; // cannot tell: leave the file alone
    }
    const bool listens =
        ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 ||
        errno != ECONNREFUSED;
    ::close(probe);
    return listens;
}

// Standard input is served when it is a terminal that we may read: not the
// controlling terminal of a job in the background, which would be stopped.
bool terminalReadable() {
    if (!::isatty(STDIN_FILENO)) {
        return false;
    }
    const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
    return foreground < 0 || foreground == ::getpgrp();
}

} // namespace

std::unique_ptr<ControlChannel> ControlChannel::open(const std::string &socketPath,
                                                     bool readTerminal, PrinterModel &model,
                                                     Responder &responder, LineOptions &line,
                                                     std::string &error) {
    std::unique_ptr<ControlChannel> channel(new ControlChannel(model, responder, line));
    channel->endpoint_ = std::make_shared<Endpoint>();
    if (!socketPath.empty()) {
        sockaddr_un address{};
        if (!fillAddress(socketPath, address)) {
            error = socketPath + ": a socket path must have 1 to " +
                    std::to_string(sizeof address.sun_path - 1) + " bytes";
            return nullptr;
        }
        struct stat st {};
        if (::lstat(socketPath.c_str(), &st) == 0) {
            if (!S_ISSOCK(st.st_mode)) {
                error = socketPath + ": exists and is not a socket; not replaced";
                return nullptr;
            }
            // Another user's socket is theirs, root's emulator too: a client
            // that checks whose socket it reaches would refuse it anyway.
            if (st.st_uid != ::geteuid()) {
                error = socketPath + ": a socket of another user (uid " +
                        std::to_string(st.st_uid) + "); not replaced";
                return nullptr;
            }
            if (someoneListens(address)) {
                error = socketPath + ": another program listens on this socket";
                return nullptr;
            }
            ::unlink(socketPath.c_str()); // left behind by an emulator that is gone
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = std::string("socket: ") + std::strerror(errno);
            return nullptr;
        }
        // The socket file is made by bind: for the owner only from its first moment.
        const mode_t previousMask = ::umask(0177); // srw-------
        const int bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        const int bindError = errno;
        ::umask(previousMask);
        if (bound != 0 || ::listen(fd, 8) != 0) {
            error = socketPath + ": " + std::strerror(bound != 0 ? bindError : errno);
            ::close(fd);
            if (bound == 0) {
                ::unlink(socketPath.c_str());
            }
            return nullptr;
        }
        channel->endpoint_->listenFd = fd;
        channel->endpoint_->socketPath = socketPath;
        if (::stat(socketPath.c_str(), &st) == 0) {
            channel->endpoint_->socketDevice = st.st_dev;
            channel->endpoint_->socketInode = st.st_ino;
        }
    }
    if (readTerminal && terminalReadable()) {
        auto client = std::make_unique<Client>();
        client->terminal = true;
        channel->clients_.push_back(std::move(client));
    }
    return channel;
}

ControlChannel::~ControlChannel() {
    model_.watchPrintouts(nullptr);
    model_.watchDisplay(nullptr);
    responder_.watchExchanges(nullptr);
    clients_.clear();
    const Endpoint &end = *endpoint_;
    if (end.listenFd >= 0) {
        ::close(end.listenFd);
        // Removed only if it is still the socket made here.
        struct stat st {};
        if (::lstat(end.socketPath.c_str(), &st) == 0 && st.st_dev == end.socketDevice &&
            st.st_ino == end.socketInode) {
            ::unlink(end.socketPath.c_str());
        }
    }
}

void ControlChannel::addPollFds(std::vector<pollfd> &fds) {
    tidyUp();
    if (endpoint_->listenFd >= 0) {
        fds.push_back({endpoint_->listenFd, POLLIN, 0});
    }
    for (auto &client : clients_) {
        // Once its input has ended a socket is always readable (at its end):
        // it is then waited on only for room to write, and for POLLHUP, which
        // says that the client has closed it whole.
        const short events =
            static_cast<short>((client->inputEnded ? 0 : POLLIN) |
                               (!client->terminal && !client->out.empty() ? POLLOUT : 0));
        fds.push_back({client->terminal ? STDIN_FILENO : client->connection->fd, events, 0});
    }
}

void ControlChannel::serve(std::span<const pollfd> fds) {
    // The same order as addPollFds appended them; clients accepted here come
    // after the ones polled.
    std::size_t at = 0;
    if (endpoint_->listenFd >= 0) {
        if (fds[at].revents & POLLIN) {
            accept();
        }
        ++at;
    }
    const std::size_t polled = fds.size() - at;
    for (std::size_t i = 0; i < polled && i < clients_.size(); ++i) {
        Client &client = *clients_[i];
        const short revents = fds[at + i].revents;
        if (client.inputEnded && (revents & (POLLHUP | POLLERR))) {
            client.closing = true; // the client has gone: nobody reads the rest
        } else if (revents & (POLLIN | POLLHUP | POLLERR)) {
            readFrom(client);
        }
        if (revents & POLLOUT) {
            flush(client);
        }
    }
}

void ControlChannel::accept() {
    const int fd = ::accept4(endpoint_->listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const auto sockets = std::count_if(clients_.begin(), clients_.end(),
                                       [](const auto &client) { return !client->terminal; });
    if (static_cast<std::size_t>(sockets) >= kMaxConnections) {
        const std::string refusal =
            control::errorLine(std::string(control::refusal::kTooManyConnections) + " (" +
                               std::to_string(kMaxConnections) + ")") +
            "\n";
        [[maybe_unused]] const auto ignored =
            ::send(fd, refusal.data(), refusal.size(), MSG_NOSIGNAL);
        ::close(fd);
        return;
    }
    auto client = std::make_unique<Client>();
    client->connection = std::make_shared<Connection>(fd);
    clients_.push_back(std::move(client));
}

void ControlChannel::readFrom(Client &client) {
    if (client.closing) {
        return;
    }
    char buffer[4096];
    const ssize_t got =
        ::read(client.terminal ? STDIN_FILENO : client.connection->fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    if (got == 0 && !client.terminal) {
        // The client shut down its writing side (or closed the socket): no
        // more commands come, but the answers to those read still go out,
        // also to a last command without its line end.
        client.inputEnded = true;
        if (client.discardingLine || !client.in.empty()) {
            const char end = '\n';
            takeInput(client, {&end, 1});
        }
        return;
    }
    if (got <= 0) {
        // The socket failed (or the terminal's input ended, or it belongs to
        // another job now): nothing more to read from it.
        client.closing = true;
        return;
    }
    takeInput(client, {buffer, static_cast<std::size_t>(got)});
}

void ControlChannel::flush(Client &client) {
    while (!client.closing && !client.out.empty()) {
        const ssize_t sent = ::send(client.connection->fd, client.out.data(), client.out.size(),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EINTR) {
                client.closing = true;
            }
            return;
        }
        client.out.erase(0, static_cast<std::size_t>(sent));
    }
}

} // namespace emulator
