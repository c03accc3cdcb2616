/*
 * Lets clients steer and watch the emulator through a Unix socket and, if asked, the terminal.
 * Around each poll the owner calls addPollFds and then serve with the entries it appended. Input
 * goes from serve through readFrom and takeInput to runLine, which runs a whole line and hands the
 * reply to sendTo. Text for sockets gathers in the client's out buffer until flush sends it. The
 * model and the responder call back with printouts and exchanges, which are broadcast to the
 * watching clients. A client that is done is only marked; addPollFds alone removes it, so the poll
 * entries and the client list stay in step.
 */
#include "emulator/control_channel.h"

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

// Two capital digits a byte with nothing between them: 0x05 and 0xAF give "05AF".
std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

// These words go into the request events, so changing one changes what watchers have to parse.
std::string_view outcomeName(Exchange::Outcome outcome) {
    switch (outcome) {
    case Exchange::Outcome::Clean:
        return "clean";
    case Exchange::Outcome::Refused:
        return "refused";
    case Exchange::Outcome::Nak:
        return "nak";
    case Exchange::Outcome::Silent:
        return "silent";
    case Exchange::Outcome::Broken:
        return "broken";
    case Exchange::Outcome::Malformed:
        return "malformed";
    }
    return "?";
}

// The copy includes the terminating zero, so a path may fill at most one byte less than sun_path
// holds.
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
    // Only ECONNREFUSED is taken to mean that nobody listens. Any other error counts as a
    // listener, since a wrong "no" would have open remove a socket in use.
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
    // tcgetpgrp fails when standard input is not our controlling terminal; reading it cannot stop
    // the job then, so that counts as readable.
    const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
    return foreground < 0 || foreground == ::getpgrp();
}

} // namespace

// The present status and silence are noted first, so that only later changes become events. The
// callbacks hold this, so the object must stay at one address; open creates it on the heap.
ControlChannel::ControlChannel(PrinterModel &model, Responder &responder, LineOptions &line)
    : model_(model), responder_(responder), commands_(model, responder, line) {
    lastStatus_ = model_.statusByte();
    lastSilent_ = responder_.silent();
    model_.watchPrintouts([this](std::string_view printout) { onPrintout(printout); });
    responder_.watchExchanges([this](const Exchange &exchange) { onExchange(exchange); });
}

// On failure returns null with error set, and the half-built channel's destructor takes the
// callbacks off again. An empty socketPath is no failure: the channel then has no socket.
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
        // lstat looks at the name itself, so a symbolic link is refused as not a socket instead of
        // being followed. A leftover file has to be removed because bind fails on a path that
        // exists.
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
            // Only a successful bind has made the file; after a failed one the path may be
            // somebody else's.
            if (bound == 0) {
                ::unlink(socketPath.c_str());
            }
            return nullptr;
        }
        // Set only once the socket listens, so that on the earlier returns the destructor has no
        // socket file to remove.
        channel->listenFd_ = fd;
        channel->socketPath_ = socketPath;
        // Device and inode identify this very file, for the destructor to compare.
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

// The callbacks go first because they point into this object. Standard input is left open, as the
// channel did not open it.
ControlChannel::~ControlChannel() {
    model_.watchPrintouts(nullptr);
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
        // If the path was removed and made anew by another program, the inode or device differs
        // and the file stays.
        if (::lstat(socketPath_.c_str(), &st) == 0 && st.st_dev == socketDevice_ &&
            st.st_ino == socketInode_) {
            ::unlink(socketPath_.c_str());
        }
    }
}

// The order matters: a change of silence is queued, then buffers are flushed, then finished
// clients are dropped, so that one whose last answer has just gone out leaves before the entries
// are built.
void ControlChannel::addPollFds(std::vector<pollfd> &fds) {
    // Silence toggled by SIGUSR1 is a settings change too.
    if (responder_.silent() != lastSilent_) {
        lastSilent_ = responder_.silent();
        broadcast("event settings " + commands_.settingsText());
    }
    for (auto &client : clients_) {
        flush(*client);
    }
    // The predicate also closes the descriptor, which works because erase_if applies it once to
    // each client.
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
        // Every client gets an entry, even with no events asked for, because serve pairs entries
        // and clients by position.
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
    // With a listening socket and two clients there are 3 entries, at is 1 and polled is 2: fds[1]
    // belongs to clients_[0], and a client accepted just now sits at clients_[2], untouched until
    // the next poll.
    const std::size_t polled = fds.size() - at;
    for (std::size_t i = 0; i < polled && i < clients_.size(); ++i) {
        Client &client = *clients_[i];
        const short revents = fds[at + i].revents;
        if (client.inputEnded && (revents & (POLLHUP | POLLERR))) {
            client.closing = true; // the client has gone: nobody reads the rest
        } else if (revents & (POLLIN | POLLHUP | POLLERR)) {
            // A hang-up still leads to a read here, since commands sent before it may be waiting;
            // the end of input is noticed by a later read that returns 0.
            readFrom(client);
        }
        if (revents & POLLOUT) {
            flush(client);
        }
    }
}

// Takes one connection a call; others stay queued and make the next poll report the listening
// socket again.
void ControlChannel::accept() {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // The terminal does not use up one of the kMaxConnections places.
    const auto sockets = std::count_if(clients_.begin(), clients_.end(),
                                       [](const auto &client) { return !client->terminal; });
    if (static_cast<std::size_t>(sockets) >= kMaxConnections) {
        const std::string refusal =
            "error: too many connections (" + std::to_string(kMaxConnections) + ")\n";
        // Tried once and not queued, as the connection is closed next; MSG_NOSIGNAL keeps a client
        // already gone from raising SIGPIPE.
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
    // One read a call, so that a busy client cannot hold up the others; what is left over makes
    // the descriptor readable again.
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
        // A made-up line end completes the pending part. With nothing pending it is not fed, or an
        // empty line would be run as a command.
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

// A line may arrive in pieces: its start waits in client.in between calls, and one read may also
// hold several lines.
void ControlChannel::takeInput(Client &client, std::string_view input) {
    for (const char c : input) {
        if (c == '\n') {
            if (client.discardingLine) {
                client.discardingLine = false;
                sendTo(client, "error: line longer than " + std::to_string(kMaxLineLength) +
                                   " bytes; nothing changed");
            } else {
                const std::string line = std::move(client.in);
                client.in.clear();
                runLine(client, line);
            }
            continue;
        }
        if (client.discardingLine) {
            continue;
        }
        // A line of exactly kMaxLineLength bytes still runs; the next byte drops what was kept and
        // everything up to the line end, where the error is sent. Were the limit 4, "abcd" would
        // pass and "abcde" would not.
        if (client.in.size() >= kMaxLineLength) {
            client.in.clear();
            client.discardingLine = true;
            continue;
        }
        client.in += c;
    }
}

// The reply is queued before the events the command causes, so its sender sees the answer first. A
// command that turns watching on takes effect before those events go out.
void ControlChannel::runLine(Client &client, std::string_view line) {
    const ControlCommands::Result result = commands_.run(line);
    if (result.watch != ControlCommands::Result::Watch::Keep) {
        client.watching = result.watch == ControlCommands::Result::Watch::On;
        client.skipped = 0;
    }
    sendTo(client, result.reply);
    if (result.settingsChanged) {
        // Without this, addPollFds would see the silence changed and announce the same settings
        // again.
        lastSilent_ = responder_.silent();
        broadcast("event settings " + commands_.settingsText());
    }
    noteStatus();
}

// For a socket this only queues text or marks the client as closing; it does not remove it, so
// broadcast can call it while walking the list.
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
    // Only a line that may be missed is dropped on a long backlog; other lines are queued
    // regardless.
    if (mayWait && client.out.size() >= kBusyWatcherBytes) {
        ++client.skipped;
        return;
    }
    // The count goes in ahead of the next line that fits, so it stands where the gap is: after 40
    // dropped events the client reads "event skipped 40".
    if (client.skipped > 0 && client.out.size() < kBusyWatcherBytes) {
        client.out += "event skipped " + std::to_string(client.skipped) + "\n";
        client.skipped = 0;
    }
    client.out += line;
    client.out += '\n';
    // Bounds the memory a client that does not read can take up; what was queued for it is
    // discarded with the connection.
    if (client.out.size() > kMaxUnreadBytes) {
        client.closing = true;
    }
}

// Sends until the buffer is empty or the socket is full; the unsent rest waits for POLLOUT. A
// terminal's buffer stays empty, so send is not called on it.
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

// A client that ended its input but still watches is kept, so a script can send its commands, shut
// down its writing side and go on reading events.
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
    broadcast("event unprinted " + std::to_string(printouts));
}

// Compares only with the last status announced: two changes between calls make one event, and a
// change that was undone makes none.
void ControlChannel::noteStatus() {
    const std::uint8_t status = model_.statusByte();
    if (status != lastStatus_) {
        lastStatus_ = status;
        broadcast("event status " + commands_.statusText());
    }
}

void ControlChannel::onExchange(const Exchange &exchange) {
    std::string line = "event request";
    // Sequence, mode and length are given only for a sound request, as in "event request seq=33
    // mode=5 len=0 reply=clean".
    if (exchange.sound) {
        line += " seq=" + std::to_string(exchange.sequence) +
                " mode=" + std::to_string(exchange.mode) +
                " len=" + std::to_string(exchange.paramLength);
    }
    line += " reply=";
    line += outcomeName(exchange.outcome);
    if (exchange.outcome == Exchange::Outcome::Refused ||
        exchange.outcome == Exchange::Outcome::Broken) {
        line += " err=" + std::to_string(exchange.printerError);
    }
    if (!exchange.data.empty() && exchange.outcome != Exchange::Outcome::Broken) {
        line += " data=" + hex(exchange.data);
    }
    if (exchange.garbageBytes > 0) {
        // The event's field keeps the name its readers know.
        line += " noise=" + std::to_string(exchange.garbageBytes);
    }
    // May be missed: request events come with every exchange, and a slow watcher gets a count
    // instead of an ever longer queue.
    broadcast(line, true);
    // Comes after the request event, so that watchers read the cause before the change of status.
    noteStatus();
}

void ControlChannel::onPrintout(std::string_view printout) {
    while (!printout.empty()) {
        // Without a line end find gives npos, cut here to the size. "ab\ncd" gives end 2 and
        // removes 3, then gives end 2 again and removes only the 2 that remain.
        const auto end = std::min(printout.find('\n'), printout.size());
        broadcast("event paper " + std::string(printout.substr(0, end)));
        printout.remove_prefix(std::min(end + 1, printout.size()));
    }
    broadcast("event tear");
}

} // namespace emulator
