// The line speeds a Windows COM port is opened at: one table for the
// printer-link library and the printer emulator on Windows. No Qt here.
#pragma once

#include <span>

namespace windows_line_speeds {

// The standard rates of Windows serial drivers from 1200 baud up, and the
// higher ones USB adapters commonly offer.
std::span<const int> all();

bool has(int baud);

} // namespace windows_line_speeds
