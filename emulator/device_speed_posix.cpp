/*
 * Accepts a baud rate when the termios speed table has a code for it.
 */
#include "device_speed.h"

#include "line_speeds/termios_speeds.h"

namespace emulator {

bool deviceTakesSpeed(int baud) {
    return line_speeds::codeFor(baud).has_value();
}

} // namespace emulator
