// line-relay: a serial line as the tests' pseudo-terminals are not. It sits
// between the printer-link library and a far end (the printer emulator's
// pseudo-terminal): the library opens the relay's own pseudo-terminal, whose
// path is the first line of standard output, and every byte in either
// direction crosses at the given speed, in pieces of one to a few bytes, each
// piece handed over when its last stop bit would have arrived. With --echo
// the line also brings back to the library every byte the library sends, as
// a cable with TX wired to RX or a half-duplex line does, at the same speed
// (the far end still gets them and may answer after the echo).
//
//   line-relay [--baud N] [--piece MAX] [--seed N] [--echo] TARGET
//
// Ends on SIGINT or SIGTERM, or when TARGET hangs up (its far end is gone).
#include "text/whole_number.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <random>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t g_stop = 0;

void onStop(int) {
    g_stop = 1;
}

bool makeRaw(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

// A byte on the wire and when its stop bit reaches the far side.
struct OnWire {
    std::uint8_t byte;
    Clock::time_point arrivesAt;
};

// One direction of the line: what was read from one side and waits for its
// time on the wire to the other.
struct Direction {
    int from;
    int to;
    std::deque<OnWire> onWire;
    Clock::time_point wireFreeAt{}; // when the last byte put on the wire arrives
    std::size_t piece = 0;          // bytes of the piece to hand over next
    bool fromGone = false;
};

struct Settings {
    int baud = 9600;
    int maxPiece = 3;
    unsigned seed = 1;
    bool echo = false;
    std::string target;
};

std::optional<Settings> parse(int argc, char **argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "--baud" || arg == "--piece" || arg == "--seed") && i + 1 < argc) {
            const std::optional<int> value = whole_number::parse<int>(argv[++i]);
            if (!value || *value <= 0 || *value > 4'000'000 || (arg == "--piece" && *value > 64)) {
                return std::nullopt;
            }
            if (arg == "--baud") {
                settings.baud = *value;
            } else if (arg == "--piece") {
                settings.maxPiece = *value;
            } else {
                settings.seed = static_cast<unsigned>(*value);
            }
        } else if (arg == "--echo") {
            settings.echo = true;
        } else if (!arg.starts_with("--") && settings.target.empty()) {
            settings.target = arg;
        } else {
            return std::nullopt;
        }
    }
    if (settings.target.empty()) {
        return std::nullopt;
    }
    return settings;
}

} // namespace

int main(int argc, char **argv) {
    const auto settings = parse(argc, argv);
    if (!settings) {
        std::fprintf(stderr, "Usage: %s [--baud N] [--piece MAX] [--seed N] [--echo] TARGET\n",
                     argv[0]);
        return 2;
    }
    const int target = ::open(settings->target.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (target < 0 || !makeRaw(target) || ::flock(target, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "line-relay: %s: %s\n", settings->target.c_str(),
                     std::strerror(errno));
        return 1;
    }
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("line-relay: pseudo-terminal");
        return 1;
    }
    const std::string ownPath = ::ptsname(master);
    // Held open so that the pseudo-terminal lives between the library's opens.
    const int ownSlave = ::open(ownPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ownSlave < 0 || !makeRaw(ownSlave)) {
        std::perror("line-relay: pseudo-terminal");
        return 1;
    }

    struct sigaction action {};
    action.sa_handler = onStop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("%s\n", ownPath.c_str());
    std::fflush(stdout);

    const auto byteTime = std::chrono::nanoseconds(10'000'000'000LL / settings->baud);
    std::mt19937 random(settings->seed);
    std::uniform_int_distribution<int> pieceSize(1, settings->maxPiece);
    // The third, the echo, is fed by the first's reads and is never polled.
    Direction directions[3] = {{master, target, {}, {}, 0, false},
                               {target, master, {}, {}, 0, false},
                               {master, master, {}, {}, 0, false}};
    const int directionCount = settings->echo ? 3 : 2;

    while (!g_stop) {
        pollfd fds[2];
        std::optional<Clock::time_point> wake;
        for (int d = 0; d < directionCount; ++d) {
            Direction &dir = directions[d];
            if (d < 2) {
                fds[d] = {dir.from, POLLIN, 0};
            }
            if (!dir.onWire.empty()) {
                const std::size_t last = std::min(dir.piece, dir.onWire.size()) - 1;
                const auto at = dir.onWire[last].arrivesAt;
                wake = wake ? std::min(*wake, at) : at;
            }
        }
        timespec timeout{};
        if (wake) {
            const auto left = std::max(Clock::duration::zero(), *wake - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout = {static_cast<time_t>(ns / 1'000'000'000),
                       static_cast<long>(ns % 1'000'000'000)};
        }
        if (::ppoll(fds, 2, wake ? &timeout : nullptr, nullptr) < 0 && errno != EINTR) {
            std::perror("line-relay: poll");
            return 1;
        }
        for (int d = 0; d < directionCount; ++d) {
            Direction &dir = directions[d];
            if (d < 2 && (fds[d].revents & POLLIN)) {
                std::uint8_t buffer[4096];
                const ssize_t n = ::read(dir.from, buffer, sizeof buffer);
                const auto now = Clock::now();
                for (Direction *onto :
                     {&dir, d == 0 && settings->echo ? &directions[2] : nullptr}) {
                    for (ssize_t i = 0; onto != nullptr && i < n; ++i) {
                        onto->wireFreeAt = std::max(onto->wireFreeAt, now) + byteTime;
                        onto->onWire.push_back({buffer[i], onto->wireFreeAt});
                    }
                }
            } else if (d < 2 && (fds[d].revents & (POLLHUP | POLLERR))) {
                dir.fromGone = true;
            }
            for (;;) {
                if (dir.onWire.empty()) {
                    dir.piece = 0;
                    break;
                }
                if (dir.piece == 0) {
                    dir.piece = static_cast<std::size_t>(pieceSize(random));
                }
                // A piece is handed over once its last byte has arrived; a
                // shorter one when the line has nothing behind it.
                const std::size_t count = std::min(dir.piece, dir.onWire.size());
                if (Clock::now() < dir.onWire[count - 1].arrivesAt) {
                    break;
                }
                std::uint8_t bytes[64];
                for (std::size_t i = 0; i < count; ++i) {
                    bytes[i] = dir.onWire[i].byte;
                }
                const ssize_t written = ::write(dir.to, bytes, count);
                if (written > 0) {
                    dir.onWire.erase(dir.onWire.begin(), dir.onWire.begin() + written);
                    dir.piece = 0;
                } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                    dir.onWire.clear(); // the far side is gone: the bytes are lost
                } else {
                    break;
                }
            }
        }
        // The far end went away: so does the line.
        if (directions[1].fromGone) {
            break;
        }
    }
    ::close(ownSlave);
    ::close(master);
    ::close(target);
    return 0;
}
