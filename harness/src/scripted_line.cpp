/*
 * Gives a test the far end of a serial line through a pseudo-terminal: whoever opens slavePath_
 * talks to the code that holds master_. readRequestTag() decodes one request frame, write() sends
 * scripted bytes back, and pendingBytes() counts what is still unread.
 */
#include "harness/scripted_line.h"

#include "harness/clock.h"
#include "wire/request_decoder.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace harness {

ScriptedLine::ScriptedLine() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty");
    }
    slavePath_ = name;
    // Raw mode, because a terminal's usual mode would echo, hold bytes back until a newline and
    // alter some control bytes.
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

ScriptedLine::~ScriptedLine() {
    ::close(slave_);
    ::close(master_);
}

int ScriptedLine::readRequestTag(std::chrono::milliseconds limit) {
    // A new decoder for each call: a frame half read at the limit is not carried over.
    wire::RequestDecoder decoder;
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) {
            continue;
        }
        std::uint8_t byte = 0;
        // One byte at a time, so that nothing behind the frame is taken.
        if (::read(master_, &byte, 1) != 1) {
            continue;
        }
        if (decoder.push(byte) == wire::RequestDecoder::Status::Complete) {
            return decoder.tag();
        }
    }
    return -1;
}

void ScriptedLine::write(std::span<const std::uint8_t> bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // master_ does not block, so a full terminal buffer ends in the exception rather than a
        // hang.
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else {
            throw std::runtime_error("write to the scripted line failed");
        }
    }
}

std::size_t ScriptedLine::pendingBytes() const {
    int count = 0;
    ::ioctl(master_, FIONREAD, &count);
    return static_cast<std::size_t>(count);
}

} // namespace harness
