// The reply queue on a pseudo-terminal that takes nothing.
#include "emulator/reply_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A reply the line takes nothing of is given up after the give-up time and
// reported as not written; the queue never blocks meanwhile.
TEST(ReplyQueue, ReplyTheLineCannotTakeIsGivenUp) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // Nobody reads the slave: fill the line until it takes nothing more. The
    // kernel hands written bytes on to the slave side after write() returns,
    // so a line that refused a write may take bytes again a moment later:
    // fill it until it has stayed full for a while.
    std::array<std::uint8_t, 4096> filler{};
    for (;;) {
        while (::write(master, filler.data(), filler.size()) > 0) {
        }
        pollfd room{master, POLLOUT, 0};
        if (::poll(&room, 1, 200) == 0) {
            break;
        }
    }

    emulator::ReplyQueue queue(std::chrono::nanoseconds(0), 0ms, 100ms);
    std::vector<bool> settled;
    const auto onSettled = [&](bool written) { settled.push_back(written); };
    const auto onWritten = [](std::span<const std::uint8_t>) {};
    const std::array<std::uint8_t, 10> reply{};
    queue.push(reply, 9, emulator::Clock::now());
    const auto started = emulator::Clock::now();
    queue.writeDue(master, onSettled, onWritten);
    EXPECT_LT(emulator::Clock::now() - started, 50ms);
    EXPECT_TRUE(settled.empty());
    EXPECT_TRUE(queue.waitingForRoom());
    ASSERT_TRUE(queue.wakeAt());
    std::this_thread::sleep_until(*queue.wakeAt());
    queue.writeDue(master, onSettled, onWritten);
    EXPECT_EQ(settled, std::vector<bool>{false});
    EXPECT_TRUE(queue.empty());
    ::close(slave);
    ::close(master);
}

} // namespace
