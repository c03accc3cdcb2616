// A program started beside the caller and talked to in lines: its standard
// input and output are pipes to the caller, its standard error goes where the
// caller's goes, or nowhere. Ended (SIGTERM, then SIGKILL) when the object goes.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace harness {

class ChildProcess {
  public:
    struct Setup {
        std::vector<std::string> argv; // argv[0] is the program's path
        std::vector<std::pair<std::string, std::string>> environment; // set in the child only
        bool quietErrors = false;                                     // standard error to /dev/null
        // Ended by SIGTERM at once; otherwise first given two seconds to leave
        // by itself once its standard input is closed.
        bool endBySignal = false;
    };

    // Throws std::runtime_error when the program cannot be started.
    explicit ChildProcess(const Setup &setup);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool writeLine(const std::string &line);
    // The next line of its standard output without the line end; nothing when
    // none came within limit or the program has gone.
    std::optional<std::string> readLine(std::chrono::milliseconds limit);

  private:
    pid_t pid_ = -1;
    bool endBySignal_ = false;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string pending_;
};

} // namespace harness
