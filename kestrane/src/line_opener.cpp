#include "line_opener.h"

namespace kestrane {

OpenResult openLine(const std::string &name, int baud, Clock::time_point /*deadline*/) {
    // A serial device opens at once or not at all.
    return openSerialPort(name, baud);
}

} // namespace kestrane
