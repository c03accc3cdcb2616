// report.json: the report as the versioned schema in docs/burnin.md and
// docs/burnin-report.schema.json says.
#pragma once

#include "burnin/report.h"

#include <string>

namespace burnin {

std::string reportJson(const Report &report);

// A time as report.json writes it: UTC to the millisecond,
// "2027-01-02T13:05:00.123Z".
std::string isoTime(Clock::time_point time);

} // namespace burnin
