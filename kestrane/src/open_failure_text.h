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

// Whether the open is the caller's own or the library's try to bring back a
// lost line: the device of a lost line worked a moment ago, so pointing the
// port at another device is no advice then.
enum class OpenAttempt { First, Reopen };

// opened holds no line; port is the port's number, label names it in the
// text ("COM2 (/dev/ttyS1)").
OpenFailureReport describeOpenFailure(const OpenResult &opened, int port, const std::string &label,
                                      OpenAttempt attempt = OpenAttempt::First);

} // namespace kestrane
