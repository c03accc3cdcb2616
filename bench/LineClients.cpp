/*
 * Sends status requests one after another from the calling thread for a given time and returns how
 * many were answered and what they cost. The two bare rounds differ only in how they get a file
 * descriptor, a terminal in raw mode or a TCP socket; both hand it to the same loop, which also
 * closes it. The library round has a loop of its own, as its calls work on a port opened
 * beforehand. An empty result means that the line could not be opened, while failures after that
 * are counted in the figures.
 */
#include "LineClients.h"

#include "LineFigures.h"

#include "harness/library_calls.h"
#include "kestrane.h"
#include "printer/commands.h"
#include "wire/frame.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Takes the clocks when constructed; finish() writes the differences. Both must happen on the same
// thread, since threadCpu is the calling thread's own time. The members are initialised in order,
// CPU times first and start last, and finish() reads the wall clock first, so the CPU span
// encloses the wall span.
struct Measured {
    double threadCpu = 0;
    double processCpu = 0;
    Clock::time_point start = Clock::now();

    Measured() : threadCpu(threadCpuSeconds()), processCpu(processCpuSeconds()) {}

    void finish(SideFigures &figures) const {
        figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        figures.threadCpu = threadCpuSeconds() - threadCpu;
        figures.processCpu = processCpuSeconds() - processCpu;
    }
};

// Reads exactly `size` bytes, blocking; false on end of line or failure.
bool readExactly(int fd, std::uint8_t *into, std::size_t size) {
    std::size_t done = 0;
    // One read may bring only part of the reply: 4 bytes, then 5, complete a reply of 9. A read
    // interrupted by a signal is tried again; errno is looked at only when n is negative.
    while (done < size) {
        const ssize_t n = ::read(fd, into + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// The status request written and its reply read on fd, blocking, for the
// given time; fd is closed at the end.
SideFigures statusRequestsOn(int fd, int milliseconds) {
    constexpr printer::SequenceFormat status = printer::kStatusRequest;
    std::array<std::uint8_t, wire::kMaxRequestSize> frame{};
    // Encoded once, before the clocks start, so the loop times only the exchange; each request
    // sends the same bytes.
    const std::size_t length =
        wire::encodeRequest(1, static_cast<std::uint8_t>(status.number),
                            static_cast<std::uint8_t>(status.mode), {}, frame);
    constexpr std::size_t replySize =
        wire::kReplyHeaderSize + printer::status_answer::kSize + wire::kTrailerSize;
    std::array<std::uint8_t, replySize> reply{};

    SideFigures figures;
    const Measured measured;
    const auto end = measured.start + std::chrono::milliseconds(milliseconds);
    // The time is checked between requests only, so the last exchange may end after it;
    // figures.seconds holds the time really taken.
    while (Clock::now() < end) {
        if (::write(fd, frame.data(), length) != static_cast<ssize_t>(length) ||
            !readExactly(fd, reply.data(), reply.size())) {
            // After a short write or a broken reply the two ends may no longer agree where a frame
            // begins, so the round ends here. The failed request is not added to requests, and
            // failures is at most 1.
            ++figures.failures;
            break;
        }
        ++figures.requests;
    }
    // Before the close, so that its cost stays out of the figures.
    measured.finish(figures);
    ::close(fd);
    return figures;
}

// A connected TCP socket to "a.b.c.d:port", blocking, Nagle's delay off as
// the library sets it; -1 with the reason on stderr.
int connectTo(const std::string &address) {
    const std::size_t colon = address.rfind(':');
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    if (colon == std::string::npos ||
        ::inet_pton(AF_INET, address.substr(0, colon).c_str(), &peer.sin_addr) != 1) {
        std::fprintf(stderr, "not an IPv4 address and port: %s\n", address.c_str());
        return -1;
    }
    peer.sin_port = htons(static_cast<std::uint16_t>(std::atoi(address.c_str() + colon + 1)));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) != 0) {
        // Reported before the close, which could change errno.
        std::perror(address.c_str());
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

} // namespace

std::optional<SideFigures> bareClientRound(const std::string &path, int milliseconds) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(path.c_str());
        return std::nullopt;
    }
    // Raw mode passes bytes through without echo, line editing or translation. VMIN 1 with VTIME 0
    // makes a read wait, without a time limit, for at least one byte.
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &tio);
    return statusRequestsOn(fd, milliseconds);
}

std::optional<SideFigures> bareSocketClientRound(const std::string &address, int milliseconds) {
    const int fd = connectTo(address);
    if (fd < 0) {
        return std::nullopt;
    }
    return statusRequestsOn(fd, milliseconds);
}

std::optional<SideFigures> libraryRound(const std::string &path, int baud, int milliseconds) {
    ::setenv("KESTRANE_COM2", path.c_str(), 1);
    // The variable above names the device for port 2, so it is set before the port is opened.
    if (iInitializePort(2, baud, 1, 1) > 0) {
        const harness::library::LastError error = harness::library::lastError();
        std::fprintf(stderr, "the library did not open %s: %d %s\n", path.c_str(), error.number,
                     error.text.c_str());
        return std::nullopt;
    }
    harness::library::Blocks blocks;

    SideFigures figures;
    const Measured measured;
    const auto end = measured.start + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end) {
        if (harness::library::send(printer::kStatusRequest, blocks) != KESTRANE_OK) {
            // Unlike the bare loop, this one goes on after a failure and counts the request too,
            // so requests includes the failures.
            ++figures.failures;
        }
        ++figures.requests;
    }
    measured.finish(figures);
    UnInitializePort();
    return figures;
}
