/*
 * Gives link tests a far end to talk to: either the printer emulator as a child process, or a
 * pseudo-terminal whose master side the test drives itself. The emulator's first output line is
 * read as its device path before a thread takes over the rest of that pipe, while a second thread
 * collects its standard error. Both threads append to strings guarded by one mutex, and the wait
 * functions poll those strings until a time limit. The threads return at end of file, so the child
 * has to end before they can be joined.
 */
#include "test_lines.h"

#include "emulator/request_decoder.h"
#include "protocol/wire.h"

#include <array>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace testing_lines {

EmulatorProcess::EmulatorProcess(std::vector<std::string> args) {
    int pipeFds[2];
    int reportFds[2];
    // O_CLOEXEC closes the original descriptors in the child at execv; the copies dup2 puts on its
    // standard output and error do not carry the flag and stay open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0 || ::pipe2(reportFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(reportFds[1], STDERR_FILENO);
        // execv takes pointers to mutable characters, so argv points into program and args, which
        // must stay unchanged until the call.
        std::vector<char *> argv;
        std::string program = PRINTER_EMULATOR_PATH;
        argv.push_back(program.data());
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    ::close(reportFds[1]);
    // The parent's write ends are closed by now; otherwise its own copies would keep these pipes
    // from ever reaching end of file.
    stdoutFd_ = pipeFds[0];
    stderrFd_ = reportFds[0];
    // Started before the path is read, so that a child with much to say on standard error cannot
    // block on a full pipe first.
    drainReports_ = std::thread([this] {
        char buffer[1024];
        for (;;) {
            const ssize_t n = ::read(stderrFd_, buffer, sizeof buffer);
            if (n <= 0)
                return;
            // Passing on is best effort: a short or failed write is ignored, and reports_ still
            // gets the whole piece.
            [[maybe_unused]] const ssize_t passed = ::write(STDERR_FILENO, buffer, n);
            std::lock_guard lock(mutex_);
            reports_.append(buffer, static_cast<std::size_t>(n));
        }
    });

    // The first line is the device path.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Only a newline left in c marks a complete path; after a time-out or end of file it holds
    // something else.
    char c = 0;
    while (Clock::now() < deadline) {
        pollfd p{stdoutFd_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        // One byte at a time, so that nothing after the newline is taken from what drain_
        // collects.
        if (::read(stdoutFd_, &c, 1) != 1)
            break;
        if (c == '\n')
            break;
        path_ += c;
    }
    if (c != '\n')
        throw std::runtime_error("printer-emulator printed no device path");

    drain_ = std::thread([this] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(stdoutFd_, buffer, sizeof buffer);
            if (n <= 0)
                return;
            std::lock_guard lock(mutex_);
            printout_.append(buffer, static_cast<std::size_t>(n));
        }
    });
}

EmulatorProcess::~EmulatorProcess() {
    // killNow leaves pid_ at -1, which kill would take as every process it may signal. The
    // descriptors are closed only after both joins, so neither thread reads from a closed or
    // reused one.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (drain_.joinable())
        drain_.join();
    if (drainReports_.joinable())
        drainReports_.join();
    ::close(stdoutFd_);
    ::close(stderrFd_);
}

void EmulatorProcess::signal(int signalNumber) const {
    ::kill(pid_, signalNumber);
}

void EmulatorProcess::killNow() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string EmulatorProcess::printout() {
    std::lock_guard lock(mutex_);
    return printout_;
}

bool EmulatorProcess::waitForPrintout(const std::string &text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        // Searches from the start each time, so text printed before the call counts too.
        if (printout().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, for text that came during the final sleep or when limit is zero.
    return printout().find(text) != std::string::npos;
}

bool EmulatorProcess::waitForReport(const std::string &text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            const auto at = reports_.find(text, reportsSeen_);
            if (at != std::string::npos) {
                // Later waits start after this match, so waits must follow the order of the
                // reports. With "silent\nsilent\n", the first wait for "silent" moves this to 6
                // and the second finds the text at 7.
                reportsSeen_ = at + text.size();
                return true;
            }
        }
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ScriptedLine::ScriptedLine() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty");
    slavePath_ = name;
    // Raw mode keeps the terminal from echoing, translating line ends or acting on control bytes,
    // so frames cross unchanged.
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
    // Lives for one call only: a frame still incomplete at the limit is dropped together with the
    // bytes already read.
    emulator::RequestDecoder decoder;
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        std::uint8_t byte = 0;
        // One byte at a time, so that nothing behind the frame is taken.
        if (::read(master_, &byte, 1) != 1)
            continue;
        if (decoder.push(byte) == emulator::RequestDecoder::Status::Complete)
            return decoder.tag();
    }
    return -1;
}

void ScriptedLine::write(std::span<const std::uint8_t> bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // The master is non-blocking, so a short write is continued, but a full line throws
        // instead of waiting.
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else
            throw std::runtime_error("write to the scripted line failed");
    }
}

std::size_t ScriptedLine::pendingBytes() const {
    // Stays 0 if the ioctl fails, which then reads as nothing waiting.
    int count = 0;
    ::ioctl(master_, FIONREAD, &count);
    return static_cast<std::size_t>(count);
}

std::vector<std::uint8_t> replyFrame(std::uint8_t kind, std::uint8_t tag, std::uint8_t error,
                                     std::vector<std::uint8_t> data) {
    std::array<std::uint8_t, wire::kMaxReplySize> out{};
    // encodeReply returns the frame's length; only that much of the maximum-size buffer is
    // returned.
    const std::size_t n = wire::encodeReply(kind, tag, error, data, out);
    return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)};
}

} // namespace testing_lines
