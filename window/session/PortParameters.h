// What an open of the printer's port hands to the library, as read from the
// window: the port number (1 to 4, 0 when no entry is selected), the speed
// and the time-out in seconds, used for both of the library's time-outs.
#pragma once

#include <cstdint>

struct PortParameters {
    std::int32_t port = 0;
    std::int32_t baud = 0;
    std::int32_t timeout = 0;
};
