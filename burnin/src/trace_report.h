// The report of a session the library traced (KESTRANE_TRACE): the ports
// from its open events, every status request counted by its result as the
// status-byte test counts it, its answer time from the exchange's ms, the
// block-mode receipts by their examined results.
#pragma once

#include "burnin/report.h"

#include <istream>
#include <string>

namespace burnin {

// Reads the trace into report (its options set by the caller); false with
// the reason when it is not a trace of the format. Lines it cannot read are
// skipped and counted in skippedLines.
bool readTraceReport(std::istream &trace, Report &report, std::uint64_t &skippedLines,
                     std::string &error);

} // namespace burnin
