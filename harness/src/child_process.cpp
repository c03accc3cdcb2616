/*
 * Starts a program with pipes on its standard input and output and talks to it in lines. The
 * constructor keeps one end of each pipe, which writeLine() and readLine() then use. Bytes read
 * past a line's end wait in pending_ for the next readLine(). The destructor ends the program in
 * steps, from closing its input to SIGKILL.
 */
#include "harness/child_process.h"

#include "harness/child_program.h"
#include "harness/clock.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {

namespace {

// The program's arguments and environment are made ready before the fork
// (ChildProgram): the caller may have threads.
ChildProgram childProgram(const ChildProcess::Setup &setup) {
    if (setup.argv.empty()) {
        throw std::runtime_error("no program");
    }
    ChildProgram::Environment environment;
    for (const auto &[name, value] : setup.environment) {
        environment.emplace_back(name, value);
    }
    // The first element is the program, the rest its arguments: {"a", "b", "c"} runs a with b and
    // c.
    return ChildProgram(setup.argv.front(), {setup.argv.begin() + 1, setup.argv.end()},
                        environment);
}

} // namespace

ChildProcess::ChildProcess(const Setup &setup) {
    const ChildProgram program = childProgram(setup);
    int in[2];
    int out[2];
    // Close-on-exec keeps in[1] out of the program, which would never see its input end while
    // holding a writing end itself.
    if (::pipe2(in, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        throw std::runtime_error("pipe");
    }
    pid_ = program.start(
        {.input = in[0],
         .output = out[1],
         .errors = setup.quietErrors ? ChildProgram::kNullDevice : ChildProgram::kInherited});
    ::close(in[0]);
    ::close(out[1]);
    endBySignal_ = setup.endBySignal;
    toChild_ = in[1];
    fromChild_ = out[0];
}

ChildProcess::~ChildProcess() {
    ::close(toChild_); // a worker reading commands sees the end and leaves
    // With endBySignal_ the two seconds' grace is skipped and SIGTERM comes at once.
    if (endBySignal_ || !waitForEnd(pid_, std::chrono::seconds(2))) {
        ::kill(pid_, SIGTERM);
        if (!waitForEnd(pid_, std::chrono::seconds(5))) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ::close(fromChild_);
}

bool ChildProcess::writeLine(const std::string &line) {
    const std::string text = line + '\n';
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(toChild_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        // A pipe may take only part of the text, so the next write goes on from here.
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds limit) {
    // One deadline for the whole call, so output trickling in without a newline cannot extend it.
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // Looked for before the time is checked, so a line already held is returned even with a
        // limit of zero: "ab\ncd" gives "ab" and keeps "cd".
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd p{fromChild_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        char buffer[1024];
        const ssize_t n = ::read(fromChild_, buffer, sizeof buffer);
        // At the end of output an unfinished line stays in pending_ and the caller gets nothing,
        // just as on a time-out.
        if (n <= 0) {
            return std::nullopt;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace harness
