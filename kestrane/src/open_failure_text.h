// What an open that failed says: the number iInitializePort returns and the
// Polish text of its last error, with what the user can do about it.
#pragma once

#include "serial_port.h"

#include <cstdint>
#include <string>

namespace kestrane {

struct OpenFailureReport {
    std::int32_t number; // a KestraneOpenFailure number
    std::string text;    // UTF-8
};

// opened holds no line; port is the port's number, label names it in the
// text ("COM2 (/dev/ttyS1)").
OpenFailureReport describeOpenFailure(const OpenResult &opened, int port, const std::string &label);

} // namespace kestrane
