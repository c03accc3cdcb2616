// A printer line through a serial device server that speaks RFC 2217 (the
// Telnet COM port control option) over a connected raw TCP line.
#pragma once

#include "deadline.h"
#include "serial_port.h"

#include <memory>

namespace kestrane {

// Takes over raw, the connection to the server, and sets the server's serial
// port to baud, 8N1, waiting until deadline at most. The line it returns
// carries the printer's data bytes; the Telnet escapes stay below it.
OpenResult overRfc2217(std::unique_ptr<SerialPort> raw, int baud, Clock::time_point deadline);

} // namespace kestrane
