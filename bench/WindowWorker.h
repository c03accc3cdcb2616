// The benchmark's end of status-throughput-window: the real window in a
// process of its own on a chosen platform, given one command at a time.
#pragma once

#include "LineFigures.h"
#include "SideFigures.h"
#include "harness/child_process.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class WindowWorker {
  public:
    // platform is a QT_QPA_PLATFORM value; display the variables that name
    // its display server (DISPLAY, XAUTHORITY), or none.
    // Throws std::runtime_error when the window does not come up.
    WindowWorker(const std::string &program, const std::string &platform,
                 const std::vector<std::pair<std::string, std::string>> &display = {});

    // The status-byte test for `milliseconds` against the line at path.
    std::optional<SideFigures> round(const std::string &path, int baud, int milliseconds);

    struct LongRun {
        SideFigures run;
        std::uint64_t checkpointRequests = 0;
        MemoryFigures atCheckpoint;
        MemoryFigures atEnd;
    };
    std::optional<LongRun> longRun(const std::string &path, std::uint64_t checkpoint,
                                   std::uint64_t requests);

    struct Soak {
        double seconds = 0;
        // "nr testu", "wyników pozytywnych", "odebrano NAK", "timeout odbierania",
        // "niepoprawna odp. z kasy", "inne blędy", "timeout nadawania",
        // "wyników negatywnych", as the window shows them at the end.
        std::array<std::uint64_t, 8> fields{};
        MemoryFigures before;
        MemoryFigures after;
    };
    std::optional<Soak> soak(const std::string &path, std::uint64_t requests);

    // The last "error" answer, or why no answer came.
    const std::string &lastError() const { return lastError_; }

  private:
    std::optional<std::string> ask(const std::string &command, const std::string &answerWord);

    harness::ChildProcess process_;
    std::string lastError_;
};
