/*
 * Builds a child's argument and environment arrays ahead of time, then forks and execs it with
 * chosen standard streams. The constructor does the allocating, so that between fork and exec the
 * child makes only plain system calls. start() returns the pid in the parent, and the caller has
 * to reap it; waitForEnd() does so by polling within a limit.
 */
#include "harness/child_program.h"

#include "harness/clock.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {

namespace {

// In the child: puts fd (or /dev/null, opened with flags) in place of the
// standard stream target.
void takeStream(int fd, int nullFlags, int target) {
    if (fd == ChildProgram::kInherited) {
        return;
    }
    if (fd == ChildProgram::kNullDevice) {
        fd = ::open("/dev/null", nullFlags);
    }
    ::dup2(fd, target);
}

} // namespace

ChildProgram::ChildProgram(std::string program, std::vector<std::string> args,
                           const Environment &environment)
    : args_(std::move(args)) {
    // exec() runs argv_[0] as a path, and execve does not search PATH.
    args_.insert(args_.begin(), std::move(program));
    for (char **variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry(*variable);
        const std::string_view name = entry.substr(0, entry.find('='));
        // Drops an inherited variable whether the change sets or removes it; the next loop adds
        // back only those with a value.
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
    // Pointers are taken once both vectors are full: a later push_back could move the strings and
    // leave these dangling.
    for (std::string &arg : args_) {
        argv_.push_back(arg.data());
    }
    argv_.push_back(nullptr);
    for (std::string &variable : environment_) {
        envp_.push_back(variable.data());
    }
    envp_.push_back(nullptr);
}

pid_t ChildProgram::start(const Streams &streams) const {
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork");
    }
    if (pid == 0) {
        takeStream(streams.input, O_RDONLY, STDIN_FILENO);
        takeStream(streams.output, O_WRONLY, STDOUT_FILENO);
        takeStream(streams.errors, O_WRONLY, STDERR_FILENO);
        exec();
    }
    return pid;
}

void ChildProgram::exec() const {
    // A caller that dies (an abort, a sanitizer's report) takes its children
    // with it, rather than leave them holding its output.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::execve(argv_[0], argv_.data(), envp_.data());
    ::_exit(127);
}

std::optional<int> waitForEnd(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    // Looks at least once, so a limit of 0 ms still reaps a child that has ended. The result is
    // the raw wait status: exit code 127 comes back as 32512.
    do {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        ::usleep(10'000);
    } while (Clock::now() < deadline);
    return std::nullopt;
}

} // namespace harness
