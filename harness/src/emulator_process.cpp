/*
 * Runs the printer emulator as a child, if asked behind a relay process, and gathers what it
 * prints. Once the constructor has the device path, two threads take over the pipes: one sorts
 * standard error into tally lines and other reports, the other appends standard output to
 * printout_. mutex_ guards these buffers, and the waiting methods look at them between short
 * sleeps until a deadline. stop() ends the child and joins both threads, which has to happen
 * before the descriptors are closed.
 */
#include "harness/emulator_process.h"

#include "harness/child_program.h"
#include "harness/tcp_client.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace harness {

namespace {

// Reads the first line a child writes on fd; empty when none came in time.
std::string firstLine(int fd) {
    std::string line;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    char c = 0;
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Waits at most 100 ms at a time, so that the deadline is checked even when the child
        // stays silent.
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        // Single bytes, so that what follows the newline stays in the pipe for readPrintouts(). A
        // line cut short by the end of the stream counts as none.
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

// The arguments of line-relay from PARAG_TEST_LINE_RELAY; empty when it is
// not set.
std::vector<std::string> lineRelayArguments() {
    const char *setting = std::getenv("PARAG_TEST_LINE_RELAY");
    std::vector<std::string> args;
    if (setting == nullptr) {
        return args;
    }
    std::string word;
    // Visits the ending zero byte too, so that the last word is stored. Empty words are skipped:
    // two spaces between "a" and "b" still give two arguments.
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

} // namespace

EmulatorProcess::EmulatorProcess(std::vector<std::string> args, Input input) {
    const int terminalSide = input == Input::Terminal ? openTerminal() : -1;
    startEmulator(std::move(args), terminalSide);
    // The path has to be read before the reader threads start, or readPrintouts() could take it as
    // a printout. startRelay() needs it as well, to hand it to the relay.
    readDevicePath();
    startRelay();
    startReaders();
}

// A terminal in its usual line mode, without echo: what is typed reaches the
// emulator a line at a time. Returns the side the emulator reads.
int EmulatorProcess::openTerminal() {
    int terminalSide = -1;
    if (::openpty(&terminal_, &terminalSide, nullptr, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty");
    }
    termios tio{};
    ::tcgetattr(terminalSide, &tio);
    // With echo on, typed lines would come back on terminal_, where nothing here reads them.
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(terminalSide, TCSANOW, &tio);
    ::fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    ::fcntl(terminalSide, F_SETFD, FD_CLOEXEC);
    return terminalSide;
}

// Its printouts and its reports each come through a pipe of their own.
void EmulatorProcess::startEmulator(std::vector<std::string> args, int terminalSide) {
    int pipeFds[2];
    int errorFds[2];
    // Close-on-exec keeps the write ends out of other children. A copy left open in one of them
    // would hold off the end of stream that lets the reader threads finish.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0 || ::pipe2(errorFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    const ChildProgram emulator(PRINTER_EMULATOR_PATH, std::move(args));
    pid_ = emulator.start({.input = terminalSide >= 0 ? terminalSide : ChildProgram::kNullDevice,
                           .output = pipeFds[1],
                           .errors = errorFds[1]});
    ::close(pipeFds[1]);
    ::close(errorFds[1]);
    // The parent gives up its copies of the child's ends; from here the pipes close when the
    // emulator does.
    if (terminalSide >= 0) {
        ::close(terminalSide);
    }
    stdoutFd_ = pipeFds[0];
    stderrFd_ = errorFds[0];
}

// The first line it prints is its device path.
void EmulatorProcess::readDevicePath() {
    path_ = firstLine(stdoutFd_);
    if (path_.empty()) {
        throw std::runtime_error("printer-emulator printed no device path");
    }
}

void EmulatorProcess::startRelay() {
    auto args = lineRelayArguments();
    // Asks for the variable itself, since an empty list has two causes: set but blank still starts
    // a relay, only without extra arguments.
    if (std::getenv("PARAG_TEST_LINE_RELAY") == nullptr) {
        return;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    // The relay gets the emulator's path as its last argument. The path it prints then replaces
    // path_, so that users of the device go through the relay.
    args.push_back(path_);
    const ChildProgram relay(LINE_RELAY_PATH, std::move(args));
    relayPid_ = relay.start({.output = pipeFds[1]});
    ::close(pipeFds[1]);
    relayStdoutFd_ = pipeFds[0];
    path_ = firstLine(relayStdoutFd_);
    if (path_.empty()) {
        throw std::runtime_error("line-relay printed no device path");
    }
}

void EmulatorProcess::startReaders() {
    drainErrors_ = std::thread([this] { readReports(); });
    drain_ = std::thread([this] { readPrintouts(); });
}

// Tally lines are kept apart; every other report is kept and passed on.
void EmulatorProcess::readReports() {
    std::string line;
    char c = 0;
    // Ends when the last write end of the pipe closes. Only whole lines are stored.
    while (::read(stderrFd_, &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.starts_with(control::kTallyPrefix)) {
            std::lock_guard lock(mutex_);
            tallyLines_.push_back(line);
        } else {
            // Passed on before the lock is taken, so that a slow standard error does not hold up
            // threads waiting for the mutex.
            std::fprintf(stderr, "%s\n", line.c_str());
            std::lock_guard lock(mutex_);
            // The newline is put back because nextReport() finds the end of a report by it.
            reports_ += line;
            reports_ += '\n';
        }
        line.clear();
    }
}

// Reads only under the lock, so that tally() can tell, under the same lock,
// that nothing written before the tally is still in the pipe.
void EmulatorProcess::readPrintouts() {
    char buffer[4096];
    for (;;) {
        // Waits without the lock; otherwise printout() and tally() would be blocked for as long as
        // the emulator prints nothing.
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

EmulatorProcess::~EmulatorProcess() {
    // Comes first because the reader threads use the descriptors closed below.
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
    // In line mode it is the newline that hands the text to the emulator. A partial write counts
    // as a failure.
    if (terminal_ < 0 || ::write(terminal_, typed.data(), typed.size()) != ssize_t(typed.size())) {
        throw std::runtime_error("cannot type on the emulator's terminal");
    }
}

std::optional<std::string> EmulatorProcess::nextReport(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            // reportsSeen_ is shared with waitForReport(), so a report is handed out once. With
            // "ab\ncd\n" and reportsSeen_ at 0, end is 2, "ab" is returned and reportsSeen_
            // becomes 3.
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

std::optional<control::Tally> EmulatorProcess::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Both threads run until the end of their stream, so after the joins the last printout and the
    // last tally line are stored. A second call skips the signal and the joins and gives the same
    // tally.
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
    return control::parseTally(tallyLines_.back());
}

std::size_t EmulatorProcess::tallyLineCount() {
    std::lock_guard lock(mutex_);
    return tallyLines_.size();
}

std::optional<control::Tally> EmulatorProcess::tally(std::chrono::milliseconds limit) {
    // Counted before the signal, so that an earlier tally is not taken for the answer to this
    // request.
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
            // readPrintouts() reads and appends under this lock, so no bytes can be between the
            // pipe and printout_ while the count is taken.
            std::lock_guard lock(mutex_);
            int unread = 0;
            ::ioctl(stdoutFd_, FIONREAD, &unread);
            if (unread == 0 || Clock::now() >= deadline) {
                // The deadline may have ended either wait. With before at 2, a size still at 2
                // means no answer came; at 3 the last line is the answer.
                if (tallyLines_.size() == before) {
                    return std::nullopt;
                }
                return control::parseTally(tallyLines_.back());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int EmulatorProcess::port() const {
    const auto address = parseSocketUrl(path_);
    return address ? address->port : 0;
}

void EmulatorProcess::signal(int signalNumber) const {
    // After stop() or killNow() pid_ is -1, and kill with -1 would signal every process this user
    // may signal.
    if (pid_ > 0) {
        ::kill(pid_, signalNumber);
    }
}

void EmulatorProcess::killNow() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // Keeps stop() from signalling a reaped pid, which the system may have given to another
    // process. The reader threads are still left for stop() to join.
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
    // One last look, for text that came during the final sleep; it also makes a limit of 0 a
    // single check.
    return printout().find(text) != std::string::npos;
}

bool EmulatorProcess::waitForReport(const std::string &text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            // The text may lie inside a line, and nextReport() then returns the rest of it: after
            // a match on "error" in "error 5\n", the next report is " 5".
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

} // namespace harness
