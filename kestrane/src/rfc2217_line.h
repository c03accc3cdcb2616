// A serial port behind a device server that speaks RFC 2217 (the Telnet
// COM-PORT-OPTION), such as ser2net: the speed and the 8N1 framing are set
// on the server's port at the open, and the line carries the data bytes as
// a serial line would, the Telnet stream hidden below it.
#pragma once

#include "deadline.h"
#include "serial_port.h"

#include <memory>

namespace kestrane {

// Sets the server's port at baud, 8 data bits, no parity, one stop bit, no
// flow control over raw, the connected byte stream to it, and waits until
// deadline for the server to agree to the option and to acknowledge the
// speed and the framing. On success the line returned reads and writes data
// bytes only; on failure nothing is open.
OpenResult overRfc2217(std::unique_ptr<SerialPort> raw, int baud, Clock::time_point deadline);

} // namespace kestrane
