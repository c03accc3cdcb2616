// What a port's child process tells the runner, one line at a time on its
// standard output: progress while it runs, then its whole report. Lines are
// bounded (kMaxLineBytes); texts travel in hex, so no line end or blank
// inside a text can break the format.
//
//   progress REQUESTS POSITIVE TT RT BAD NAK OTHER PRINTED FAILED
//   open RESULT DEVICE-HEX ERROR-HEX
//   counts REQUESTS POSITIVE NEGATIVE TT RT BAD NAK OTHER CHANGES LAST|- PRINTED FAILED
//   results CODE=N ...
//   times COUNT MIN MAX BUCKET=N ...
//   minutes SECONDS
//   minute INDEX POS TT RT BAD NAK OTHER PRINTED FAILED
//   status OMITTED OFFSET=BYTE ...
//   error NUMBER TEXT-HEX
//   end
//
// The report from "open" to "end" comes every few seconds while the port
// runs, so that a child that dies leaves a recent one; "done" follows the
// last.
#pragma once

#include "burnin/report.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace burnin {

inline constexpr std::size_t kMaxLineBytes = 4096;

// The counts the live display shows.
struct Progress {
    std::uint64_t requests = 0;
    std::uint64_t positive = 0;
    std::uint64_t transmitTimeouts = 0;
    std::uint64_t receiveTimeouts = 0;
    std::uint64_t badAnswers = 0;
    std::uint64_t naks = 0;
    std::uint64_t otherErrors = 0;
    std::uint64_t receiptsPrinted = 0;
    std::uint64_t receiptsFailed = 0;

    std::uint64_t negative() const {
        return transmitTimeouts + receiveTimeouts + badAnswers + naks + otherErrors;
    }
};

Progress progressOf(const PortReport &report);
std::string progressLine(const Progress &progress);

// The whole report of a port, as lines (each without its line end), from
// "open" to "end".
std::vector<std::string> reportLines(const PortReport &report);
// After the last report.
inline constexpr std::string_view kDoneLine = "done";

// Reads the lines of one child into what the runner knows of its port.
class ChildLineReader {
  public:
    explicit ChildLineReader(int port);

    // Takes one line; false when it is not one of the format (it is ignored).
    bool take(std::string_view line);

    const Progress &progress() const { return progress_; }
    bool opened() const { return opened_; }
    // Whether a whole report has come, and whether it was the last one.
    bool hasReport() const { return snapshot_; }
    bool complete() const { return complete_; }
    // The latest whole report.
    const PortReport &report() const { return report_; }

  private:
    Progress progress_;
    PortReport report_;
    PortReport pending_; // the report being read
    bool opened_ = false;
    bool snapshot_ = false;
    bool complete_ = false;
};

} // namespace burnin
