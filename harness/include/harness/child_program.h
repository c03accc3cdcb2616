// A program to run in a child process, with its arguments and environment
// made ready before the fork, so that the child makes only system calls: in
// a program with threads (an emulator's readers), another thread may hold the
// allocator's lock at the moment of the fork, and a child that allocates
// would wait for it for ever.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace harness {

class ChildProgram {
  public:
    // environment: variables to set (a value) or to remove (nullopt); the
    // rest of the caller's own environment is passed on.
    using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;
    ChildProgram(std::string program, std::vector<std::string> args,
                 const Environment &environment = {});

    // Where the child's standard streams go: a descriptor of the caller's,
    // kInherited (the caller's own stream) or kNullDevice (/dev/null).
    static constexpr int kInherited = -1;
    static constexpr int kNullDevice = -2;
    struct Streams {
        int input = kInherited;
        int output = kInherited;
        int errors = kInherited;
    };
    // Forks a child that takes these streams and runs the program; returns
    // its process id. Throws std::runtime_error when there is no child.
    pid_t start(const Streams &streams) const;

    // In the child, once its descriptors are arranged: the child ends with
    // the process that started it. Never returns.
    [[noreturn]] void exec() const;

  private:
    std::vector<std::string> args_;
    std::vector<std::string> environment_;
    std::vector<char *> argv_;
    std::vector<char *> envp_;
};

// Waits up to limit for the child pid to end, and reaps it; its wait status,
// or nothing while it still runs.
std::optional<int> waitForEnd(pid_t pid, std::chrono::milliseconds limit);

} // namespace harness
