// A printer line over a TCP connection (socket://HOST:PORT): the bytes go as
// they are, in both directions. One backend per platform:
// network_line_posix.cpp and network_line_windows.cpp (Winsock), under
// network_line.cpp, which they share.
//
// As on a tty, a peer that closes or resets the connection fails the line
// (IoStatus::Failed), never a time-out. Bytes handed to TCP cannot be taken
// back, so discardOutput does nothing.
#pragma once

#include "deadline.h"
#include "line_address.h"
#include "serial_port.h"

#include <cstdint>
#include <string>

namespace kestrane {

// Connects to address (a checked one: host numeric or localhost), waiting
// until deadline at most. Refused: the server said no; Unreachable: no way
// there, or no answer by deadline. localhost is 127.0.0.1, then ::1 when
// 127.0.0.1 refuses.
OpenResult openNetworkLine(const LineAddress &address, Clock::time_point deadline);

// The platform's part: connects to host, a numeric IPv4 or IPv6 address.
OpenResult connectToNumericHost(const std::string &host, std::uint16_t port,
                                Clock::time_point deadline);

} // namespace kestrane
