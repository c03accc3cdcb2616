#include "control_channel.h"

#include "protocol/control_protocol.h"
#include "protocol/hex_text.h"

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
namespace {

std::string_view outcomeName(Exchange::Outcome outcome) {
    switch (outcome) {
    case Exchange::Outcome::Clean:
        return control::reply_kind::kClean;
    case Exchange::Outcome::Refused:
        return control::reply_kind::kRefused;
    case Exchange::Outcome::Nak:
        return control::reply_kind::kNak;
    case Exchange::Outcome::Silent:
        return control::reply_kind::kSilent;
    case Exchange::Outcome::Broken:
        return control::reply_kind::kBroken;
    case Exchange::Outcome::Malformed:
        return control::reply_kind::kMalformed;
    }
    return "?";
}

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

ControlChannel::ControlChannel(PrinterModel &model, Responder &responder, LineOptions &line)
    : model_(model), responder_(responder), commands_(model, responder, line) {
    lastStatus_ = model_.statusByte();
    lastSilent_ = responder_.silent();
    model_.watchPrintouts([this](std::string_view printout) { onPrintout(printout); });
    model_.watchDisplay([this](std::string_view text) {
        broadcast(control::eventLine(control::event::kDisplay, text));
    });
    responder_.watchExchanges([this](const Exchange &exchange) { onExchange(exchange); });
}

std::unique_ptr<ControlChannel> ControlChannel::open(const std::string &socketPath,
                                                     bool readTerminal, PrinterModel &model,
                                                     Responder &responder, LineOptions &line,
                                                     std::string &error) {
    std::unique_ptr<ControlChannel> channel(new ControlChannel(model, responder, line));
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
        channel->listenFd_ = fd;
        channel->socketPath_ = socketPath;
        if (::stat(socketPath.c_str(), &st) == 0) {
            channel->socketDevice_ = st.st_dev;
            channel->socketInode_ = st.st_ino;
        }
    }
    if (readTerminal && terminalReadable()) {
        auto client = std::make_unique<Client>();
        client->fd = STDIN_FILENO;
        client->terminal = true;
        channel->clients_.push_back(std::move(client));
    }
    return channel;
}

ControlChannel::~ControlChannel() {
    model_.watchPrintouts(nullptr);
    model_.watchDisplay(nullptr);
    responder_.watchExchanges(nullptr);
    for (auto &client : clients_) {
        if (!client->terminal) {
            ::close(client->fd);
        }
    }
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        // Removed only if it is still the socket made here.
        struct stat st {};
        if (::lstat(socketPath_.c_str(), &st) == 0 && st.st_dev == socketDevice_ &&
            st.st_ino == socketInode_) {
            ::unlink(socketPath_.c_str());
        }
    }
}

void ControlChannel::addPollFds(std::vector<pollfd> &fds) {
    // Silence toggled by SIGUSR1 is a settings change too.
    if (responder_.silent() != lastSilent_) {
        lastSilent_ = responder_.silent();
        broadcast(control::eventLine(control::event::kSettings, commands_.settingsText()));
    }
    for (auto &client : clients_) {
        flush(*client);
    }
    std::erase_if(clients_, [](const std::unique_ptr<Client> &client) {
        const bool done = finished(*client);
        if (done && !client->terminal) {
            ::close(client->fd);
        }
        return done;
    });
    if (listenFd_ >= 0) {
        fds.push_back({listenFd_, POLLIN, 0});
    }
    for (auto &client : clients_) {
        // Once its input has ended a socket is always readable (at its end):
        // it is then waited on only for room to write, and for POLLHUP, which
        // says that the client has closed it whole.
        const short events =
            static_cast<short>((client->inputEnded ? 0 : POLLIN) |
                               (!client->terminal && !client->out.empty() ? POLLOUT : 0));
        fds.push_back({client->fd, events, 0});
    }
}

void ControlChannel::serve(std::span<const pollfd> fds) {
    // The same order as addPollFds appended them; clients accepted here come
    // after the ones polled.
    std::size_t at = 0;
    if (listenFd_ >= 0) {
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
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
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
    client->fd = fd;
    clients_.push_back(std::move(client));
}

void ControlChannel::readFrom(Client &client) {
    if (client.closing) {
        return;
    }
    char buffer[4096];
    const ssize_t got = ::read(client.fd, buffer, sizeof buffer);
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

void ControlChannel::takeInput(Client &client, std::string_view input) {
    for (const char c : input) {
        if (c == '\n') {
            if (client.discardingLine) {
                client.discardingLine = false;
                sendTo(client,
                       control::errorLine("line longer than " + std::to_string(kMaxLineLength) +
                                          " bytes; nothing changed"));
            } else {
                const std::string line = std::move(client.in);
                client.in.clear();
                runCommand(client, line);
            }
            continue;
        }
        if (client.discardingLine) {
            continue;
        }
        if (client.in.size() >= kMaxLineLength) {
            client.in.clear();
            client.discardingLine = true;
            continue;
        }
        client.in += c;
    }
}

void ControlChannel::runCommand(Client &client, std::string_view line) {
    const ControlCommands::Result result = commands_.run(line);
    if (result.watch != ControlCommands::Result::Watch::Keep) {
        client.watching = result.watch == ControlCommands::Result::Watch::On;
        client.skipped = 0;
    }
    sendTo(client, result.reply);
    if (result.settingsChanged) {
        lastSilent_ = responder_.silent();
        broadcast(control::eventLine(control::event::kSettings, commands_.settingsText()));
    }
    noteStatus();
}

void ControlChannel::sendTo(Client &client, std::string line, bool mayWait) {
    if (client.closing) {
        return;
    }
    if (client.terminal) {
        line += '\n';
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        return;
    }
    if (mayWait && client.out.size() >= kBusyWatcherBytes) {
        ++client.skipped;
        return;
    }
    if (client.skipped > 0 && client.out.size() < kBusyWatcherBytes) {
        client.out += control::eventLine(control::event::kSkipped, std::to_string(client.skipped));
        client.out += '\n';
        client.skipped = 0;
    }
    client.out += line;
    client.out += '\n';
    if (client.out.size() > kMaxUnreadBytes) {
        client.closing = true;
    }
}

void ControlChannel::flush(Client &client) {
    while (!client.closing && !client.out.empty()) {
        const ssize_t sent =
            ::send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EINTR) {
                client.closing = true;
            }
            return;
        }
        client.out.erase(0, static_cast<std::size_t>(sent));
    }
}

bool ControlChannel::finished(const Client &client) {
    return client.closing || (client.inputEnded && client.out.empty() && !client.watching);
}

void ControlChannel::broadcast(const std::string &line, bool mayWait) {
    for (auto &client : clients_) {
        if (client->watching) {
            sendTo(*client, line, mayWait);
        }
    }
}

void ControlChannel::reportUnprinted(std::uint64_t printouts) {
    broadcast(control::eventLine(control::event::kUnprinted, std::to_string(printouts)));
}

void ControlChannel::noteStatus() {
    const std::uint8_t status = model_.statusByte();
    if (status != lastStatus_) {
        lastStatus_ = status;
        broadcast(control::eventLine(control::event::kStatus, commands_.statusText()));
    }
}

void ControlChannel::onExchange(const Exchange &exchange) {
    namespace field = control::request_field;
    std::string fields;
    if (exchange.sound) {
        control::addField(fields, field::kSequence, std::to_string(exchange.sequence));
        control::addField(fields, field::kMode, std::to_string(exchange.mode));
        control::addField(fields, field::kLength, std::to_string(exchange.paramLength));
    }
    control::addField(fields, field::kReply, outcomeName(exchange.outcome));
    if (exchange.outcome == Exchange::Outcome::Refused ||
        exchange.outcome == Exchange::Outcome::Broken) {
        control::addField(fields, field::kError, std::to_string(exchange.printerError));
    }
    if (!exchange.data.empty() && exchange.outcome != Exchange::Outcome::Broken) {
        control::addField(fields, field::kData, hex_text::toHex(exchange.data));
    }
    if (exchange.garbageBytes > 0) {
        // The event's field keeps the name its readers know.
        control::addField(fields, field::kNoise, std::to_string(exchange.garbageBytes));
    }
    broadcast(control::eventLine(control::event::kRequest, fields), true);
    noteStatus();
}

void ControlChannel::onPrintout(std::string_view printout) {
    while (!printout.empty()) {
        const auto end = std::min(printout.find('\n'), printout.size());
        broadcast(control::eventLine(control::event::kPaper, printout.substr(0, end)));
        printout.remove_prefix(std::min(end + 1, printout.size()));
    }
    broadcast(control::eventLine(control::event::kTear));
}

} // namespace emulator
