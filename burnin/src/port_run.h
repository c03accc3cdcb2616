// One port's burn-in, in a child process of its own (the library holds one
// port per process): the status request over and over, each result counted
// as the status-byte test counts it and timed, the block-mode receipt at its
// interval, until the count or the time is reached or the runner asks it to
// stop. Progress and the final report go to standard output (child_lines.h).
#pragma once

#include "options.h"

namespace burnin {

// The child's exit status: 0 when its report went out.
int runPort(const PortRunOptions &options);

} // namespace burnin
