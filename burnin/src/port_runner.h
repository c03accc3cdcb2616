// The run on every port at once: a child process per port (the library
// holds one port per process), their progress shown as it comes, a stop
// signal passed on to them, and their reports gathered into one.
#pragma once

#include "burnin/report.h"

namespace burnin {

// Runs the ports of report.options and fills report with what they did;
// report.interrupted tells a run ended by a signal.
void runPorts(Report &report);

} // namespace burnin
