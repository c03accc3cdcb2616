// The speeds --device can set on a line, as the platform's serial driver
// takes them: termios (device_speed_posix.cpp) or a COM port
// (device_speed_windows.cpp); the printer-link library's own tables.
#pragma once

namespace emulator {

bool deviceTakesSpeed(int baud);

} // namespace emulator
