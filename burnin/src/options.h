// The command line of parag-burnin: a run on ports, a report from a trace,
// or (started by the runner itself) one port's run in a child process.
#pragma once

#include "burnin/report.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace burnin {

// What one child process runs: one port, and what it reports back.
struct PortRunOptions {
    int port = 0;
    int baud = 9600;
    int timeoutSeconds = 1;
    std::optional<std::uint64_t> requests;
    std::optional<std::int64_t> durationMs;
    std::optional<std::int64_t> receiptEveryMs;
    // The run's start on the wall clock (ms since 1970): every child counts
    // its minutes from the same moment.
    std::int64_t startMs = 0;
};

struct RunCommand {
    RunOptions options;
};
struct TraceCommand {
    RunOptions options; // fromTrace, reportDirectory, failAbove
};
struct PortRunCommand {
    PortRunOptions options;
};
// A usage error: the one-line reason, for exit status 2.
struct UsageError {
    std::string reason;
};

using Command = std::variant<RunCommand, TraceCommand, PortRunCommand, UsageError>;

// The internal option that starts one port's run in a child.
inline constexpr std::string_view kPortRunOption = "--run-port";

Command parseCommandLine(const std::vector<std::string> &args);

// "30s", "10m", "8h" (also "1d"), a whole positive number and its unit, as
// seconds; nothing for anything else.
std::optional<std::int64_t> parseDuration(std::string_view text);

// The arguments of the child that runs this port of the run.
std::vector<std::string> portRunArguments(const RunOptions &options, int port,
                                          std::int64_t startMs);

} // namespace burnin
