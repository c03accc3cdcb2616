// The line speeds termios can set, from 1200 baud up: one table for the
// printer-link library and the printer emulator. No Qt here.
#pragma once

#include <termios.h>

#include <optional>
#include <span>

namespace line_speeds {

struct LineSpeed {
    int baud;
    speed_t code; // the termios constant for cfsetispeed/cfsetospeed
};

std::span<const LineSpeed> all();

// The termios constant of this speed, or nothing when it is not in the table.
std::optional<speed_t> codeFor(int baud);

} // namespace line_speeds
