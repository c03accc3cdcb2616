// report.xml: the run as JUnit XML, one test case per port, failed where the
// port's verdict is failed, so that a CI system shows the burn-in as tests.
#pragma once

#include "burnin/report.h"

#include <string>

namespace burnin {

std::string reportJunit(const Report &report);

} // namespace burnin
