// A serial line under the exchange trace: it passes every call on to the real
// line and notes the request it sends and every byte it reads, in the order
// read, noise and stale replies included, for the current sequence's line.
#pragma once

#include "serial_port.h"

#include <memory>

namespace kestrane {

// The line itself when no trace is being written, else the line watched.
std::unique_ptr<SerialPort> watchedByTrace(std::unique_ptr<SerialPort> port);

} // namespace kestrane
