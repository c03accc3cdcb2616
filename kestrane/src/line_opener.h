// Opens the line that a port's name stands for (port_path.h). Both the open
// and the return of a lost line come through here, so that they open the
// same thing the same way.
#pragma once

#include "deadline.h"
#include "serial_port.h"

#include <string>

namespace kestrane {

// Opens the line named at baud; whatever has to wait (a connection) waits
// until deadline at most.
OpenResult openLine(const std::string &name, int baud, Clock::time_point deadline);

} // namespace kestrane
