#include "test_lines.h"

#include "protocol/printer_commands.h"
#include "protocol/request_decoder.h"
#include "protocol/wire.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace testing_lines {

namespace {

// Reads the first line a child writes on fd; empty when none came in time.
std::string firstLine(int fd) {
    std::string line;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    char c = 0;
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        if (::read(fd, &c, 1) != 1) {
            break;
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
    return {};
}

} // namespace

ChildProgram::ChildProgram(std::string program, std::vector<std::string> args,
                           const Environment &environment)
    : args_(std::move(args)) {
    args_.insert(args_.begin(), std::move(program));
    for (char **variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry(*variable);
        const std::string_view name = entry.substr(0, entry.find('='));
        const bool changed = std::any_of(environment.begin(), environment.end(),
                                         [&](const auto &change) { return change.first == name; });
        if (!changed) {
            environment_.emplace_back(entry);
        }
    }
    for (const auto &[name, value] : environment) {
        if (value) {
            environment_.push_back(name + "=" + *value);
        }
    }
    for (std::string &arg : args_) {
        argv_.push_back(arg.data());
    }
    argv_.push_back(nullptr);
    for (std::string &variable : environment_) {
        envp_.push_back(variable.data());
    }
    envp_.push_back(nullptr);
}

void ChildProgram::exec() const {
    // A test that dies (an abort, a sanitizer's report) takes its children
    // with it, rather than leave them holding the test's output.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::execve(argv_[0], argv_.data(), envp_.data());
    ::_exit(127);
}

std::vector<std::string> lineRelayArguments() {
    const char *setting = std::getenv("PARAG_TEST_LINE_RELAY");
    std::vector<std::string> args;
    if (setting == nullptr) {
        return args;
    }
    std::string word;
    for (const char *c = setting;; ++c) {
        if (*c == ' ' || *c == '\0') {
            if (!word.empty()) {
                args.push_back(word);
            }
            word.clear();
            if (*c == '\0') {
                break;
            }
        } else {
            word += *c;
        }
    }
    return args;
}

void EmulatorProcess::startRelay() {
    auto args = lineRelayArguments();
    if (std::getenv("PARAG_TEST_LINE_RELAY") == nullptr) {
        return;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    args.push_back(path_);
    const ChildProgram relay(LINE_RELAY_PATH, std::move(args));
    relayPid_ = ::fork();
    if (relayPid_ == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        relay.exec();
    }
    ::close(pipeFds[1]);
    relayStdoutFd_ = pipeFds[0];
    path_ = firstLine(relayStdoutFd_);
    if (path_.empty()) {
        throw std::runtime_error("line-relay printed no device path");
    }
}

void EmulatorProcess::stopRelay() {
    if (relayPid_ > 0) {
        ::kill(relayPid_, SIGTERM);
        ::waitpid(relayPid_, nullptr, 0);
        relayPid_ = -1;
    }
    if (relayStdoutFd_ >= 0) {
        ::close(relayStdoutFd_);
        relayStdoutFd_ = -1;
    }
}

std::vector<std::uint8_t> statusRequestFrame(std::uint8_t tag) {
    std::array<std::uint8_t, wire::kMaxRequestSize> frame{};
    const std::size_t n = wire::encodeRequest(tag, printer::kStatusRequest.number,
                                              printer::kStatusRequest.mode, {}, frame);
    return {frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::string uniqueTempPath(const std::string &what) {
    static std::atomic<int> counter{0};
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/parag-" + what + "-" +
           std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

EmulatorProcess::EmulatorProcess(std::vector<std::string> args, Input input) {
    int pipeFds[2];
    int errorFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0 || ::pipe2(errorFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    int terminalSide = -1;
    if (input == Input::Terminal) {
        // A terminal in its usual line mode, without echo: what is typed
        // reaches the emulator a line at a time.
        if (::openpty(&terminal_, &terminalSide, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty");
        }
        termios tio{};
        ::tcgetattr(terminalSide, &tio);
        tio.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(terminalSide, TCSANOW, &tio);
        ::fcntl(terminal_, F_SETFD, FD_CLOEXEC);
        ::fcntl(terminalSide, F_SETFD, FD_CLOEXEC);
    }
    const ChildProgram emulator(PRINTER_EMULATOR_PATH, std::move(args));
    pid_ = ::fork();
    if (pid_ == 0) {
        if (terminalSide >= 0) {
            ::dup2(terminalSide, STDIN_FILENO);
        } else {
            const int nothing = ::open("/dev/null", O_RDONLY);
            ::dup2(nothing, STDIN_FILENO);
        }
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(errorFds[1], STDERR_FILENO);
        emulator.exec();
    }
    ::close(pipeFds[1]);
    ::close(errorFds[1]);
    if (terminalSide >= 0) {
        ::close(terminalSide);
    }
    stdoutFd_ = pipeFds[0];
    stderrFd_ = errorFds[0];

    // The first line is the device path.
    path_ = firstLine(stdoutFd_);
    if (path_.empty()) {
        throw std::runtime_error("printer-emulator printed no device path");
    }
    startRelay();

    drainErrors_ = std::thread([this] {
        std::string line;
        char c = 0;
        while (::read(stderrFd_, &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            if (line.starts_with(emulator::kTallyPrefix)) {
                std::lock_guard lock(mutex_);
                tallyLines_.push_back(line);
            } else {
                std::fprintf(stderr, "%s\n", line.c_str());
                std::lock_guard lock(mutex_);
                reports_ += line;
                reports_ += '\n';
            }
            line.clear();
        }
    });

    // Reads only under the lock, so that tally() can tell, under the same
    // lock, that nothing written before the tally is still in the pipe.
    drain_ = std::thread([this] {
        char buffer[4096];
        for (;;) {
            pollfd p{stdoutFd_, POLLIN, 0};
            if (::poll(&p, 1, -1) < 0) {
                continue;
            }
            std::lock_guard lock(mutex_);
            const ssize_t n = ::read(stdoutFd_, buffer, sizeof buffer);
            if (n <= 0) {
                return;
            }
            printout_.append(buffer, static_cast<std::size_t>(n));
        }
    });
}

EmulatorProcess::~EmulatorProcess() {
    stop();
    stopRelay();
    ::close(stdoutFd_);
    ::close(stderrFd_);
    if (terminal_ >= 0) {
        ::close(terminal_);
    }
}

void EmulatorProcess::type(const std::string &line) {
    const std::string typed = line + "\n";
    if (terminal_ < 0 || ::write(terminal_, typed.data(), typed.size()) != ssize_t(typed.size())) {
        throw std::runtime_error("cannot type on the emulator's terminal");
    }
}

std::optional<std::string> EmulatorProcess::nextReport(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            const auto end = reports_.find('\n', reportsSeen_);
            if (end != std::string::npos) {
                std::string line = reports_.substr(reportsSeen_, end - reportsSeen_);
                reportsSeen_ = end + 1;
                return line;
            }
        }
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::optional<emulator::Tally> EmulatorProcess::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (drain_.joinable()) {
        drain_.join();
    }
    if (drainErrors_.joinable()) {
        drainErrors_.join();
    }
    std::lock_guard lock(mutex_);
    if (tallyLines_.empty()) {
        return std::nullopt;
    }
    return emulator::parseTally(tallyLines_.back());
}

std::size_t EmulatorProcess::tallyLineCount() {
    std::lock_guard lock(mutex_);
    return tallyLines_.size();
}

std::optional<emulator::Tally> EmulatorProcess::tally(std::chrono::milliseconds limit) {
    const std::size_t before = tallyLineCount();
    signal(SIGUSR2);
    const auto deadline = Clock::now() + limit;
    while (tallyLineCount() == before && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The emulator flushes each printout before it can print a tally: once
    // the pipe is empty, printout() holds everything printed before it.
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            int unread = 0;
            ::ioctl(stdoutFd_, FIONREAD, &unread);
            if (unread == 0 || Clock::now() >= deadline) {
                if (tallyLines_.size() == before) {
                    return std::nullopt;
                }
                return emulator::parseTally(tallyLines_.back());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void EmulatorProcess::signal(int signalNumber) const {
    if (pid_ > 0) {
        ::kill(pid_, signalNumber);
    }
}

void EmulatorProcess::killNow() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

std::string EmulatorProcess::printout() {
    std::lock_guard lock(mutex_);
    return printout_;
}

bool EmulatorProcess::waitForPrintout(const std::string &text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (printout().find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return printout().find(text) != std::string::npos;
}

ScriptedLine::ScriptedLine() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty");
    }
    slavePath_ = name;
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

std::vector<std::uint8_t> replyFrame(std::uint8_t kind, std::uint8_t tag, std::uint8_t error,
                                     std::vector<std::uint8_t> data) {
    std::array<std::uint8_t, wire::kMaxReplySize> out{};
    const std::size_t n = wire::encodeReply(kind, tag, error, data, out);
    return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)};
}

bool EmulatorProcess::waitForReport(const std::string &text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            const auto at = reports_.find(text, reportsSeen_);
            if (at != std::string::npos) {
                reportsSeen_ = at + text.size();
                return true;
            }
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace testing_lines

namespace testing_lines {

ControlClient::ControlClient(const std::string &socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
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
    while (readLine(line, Clock::now())) {
        if (line.starts_with("event ")) {
            events_.push_back(line);
        }
    }
    return std::exchange(events_, {});
}

} // namespace testing_lines
