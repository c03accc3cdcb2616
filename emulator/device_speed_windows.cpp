/*
 * Accepts a baud rate when the Windows speed table lists it.
 */
#include "device_speed.h"

#include "line_speeds/windows_speeds.h"

namespace emulator {

bool deviceTakesSpeed(int baud) {
    return windows_line_speeds::has(baud);
}

} // namespace emulator
