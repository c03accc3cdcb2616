/*
 * Talks to a line-based control channel over a Unix stream socket. Incoming bytes gather in
 * buffer_, readLine() cuts them into lines, and lines starting with "event " go to events_ while
 * others count as replies. command() takes the next reply as its answer, so commands have to go
 * one at a time. waitForEvent() and takeEvents() read the same stream and drop replies they meet.
 */
#include "harness/control_client.h"

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace harness {

ControlClient::ControlClient(const std::string &socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The ending zero byte needs room too: with the 108 bytes Linux gives sun_path, the longest
    // accepted path has 107 characters.
    if (socketPath.size() >= sizeof address.sun_path) {
        return;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 &&
        ::connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

ControlClient::~ControlClient() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void ControlClient::sendRaw(const std::string &bytes) {
    std::size_t done = 0;
    // send may take only part of the bytes, so each round goes on from done. Without a connection
    // the loop is not entered and nothing is sent.
    while (fd_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            throw std::runtime_error("cannot write to the control channel");
        }
        done += static_cast<std::size_t>(n);
    }
}

bool ControlClient::readLine(std::string &line, Clock::time_point deadline) {
    for (;;) {
        // The buffer comes first: one read can bring several lines, and those are handed out even
        // after the deadline.
        const auto end = buffer_.find('\n');
        if (end != std::string::npos) {
            line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (fd_ < 0) {
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        // Clamped at 0, since a negative timeout would make poll wait without end. A deadline
        // already past still takes bytes that are ready.
        if (::poll(&p, 1, static_cast<int>(std::max<long>(0, left.count()))) <= 0) {
            if (left.count() <= 0) {
                return false;
            }
            continue;
        }
        char chunk[4096];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n <= 0) {
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> ControlClient::nextReply(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::string line;
    while (readLine(line, deadline)) {
        if (line.starts_with("event ")) {
            events_.push_back(line);
            continue;
        }
        return line;
    }
    return std::nullopt;
}

std::string ControlClient::command(const std::string &line, std::chrono::milliseconds limit) {
    sendRaw(line + "\n");
    return nextReply(limit).value_or("");
}

std::optional<std::string> ControlClient::waitForEvent(const std::string &text,
                                                       std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        for (std::size_t i = 0; i < events_.size(); ++i) {
            if (events_[i].find(text) != std::string::npos) {
                std::string found = events_[i];
                // Older events go along with the match: with A, B and C kept, a search for B
                // leaves only C.
                events_.erase(events_.begin(),
                              events_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return found;
            }
        }
        events_.clear();
        std::string line;
        if (!readLine(line, deadline)) {
            return std::nullopt;
        }
        if (line.starts_with("event ")) {
            events_.push_back(line);
        }
    }
}

std::vector<std::string> ControlClient::takeEvents() {
    std::string line;
    // A deadline of now takes what has already arrived and does not wait for more.
    while (readLine(line, Clock::now())) {
        if (line.starts_with("event ")) {
            events_.push_back(line);
        }
    }
    return std::exchange(events_, {});
}

} // namespace harness
