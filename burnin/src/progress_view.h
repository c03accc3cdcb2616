// The run as it goes, on standard output: one line per port redrawn in
// place on a terminal, or plain lines every few seconds when the output
// goes to a file or a pipe.
#pragma once

#include "child_lines.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace burnin {

class ProgressView {
  public:
    // columns: the terminal's width (a live line longer than it would wrap
    // and spoil the redraw), 0 when unknown.
    ProgressView(std::vector<int> ports, bool live, int columns,
                 std::optional<std::int64_t> durationSeconds,
                 std::optional<std::uint64_t> requests);

    // Shows the ports' counts when it is time to; progress[i] is ports[i]'s.
    void update(const std::vector<Progress> &progress, std::chrono::steady_clock::duration elapsed,
                bool force = false);

    // One port's line: requests, failures by kind, rate, elapsed/remaining.
    static std::string portLine(int port, const Progress &progress, double rate,
                                std::chrono::seconds elapsed, const std::string &remaining);
    // text cut to at most columns characters (UTF-8, never inside one).
    static std::string fitted(const std::string &text, int columns);

  private:
    std::vector<int> ports_;
    bool live_;
    int columns_;
    std::optional<std::int64_t> durationSeconds_;
    std::optional<std::uint64_t> requests_;
    bool drawn_ = false;
    std::chrono::steady_clock::duration lastShown_{};
    std::vector<std::uint64_t> lastRequests_;
    bool shownOnce_ = false;
};

} // namespace burnin
