// The kernel's table of TCP sockets (/proc/net/tcp) read for a listener on
// 127.0.0.1: how the ser2net helpers see that ser2net listens without
// connecting, which would make it open the tty. The table is read here from
// a stream, as Linux gives it and as a program under Wine reads it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <sstream>
#include <string>

namespace harness {

// Whether table lists a socket listening on 127.0.0.1:port.
inline bool tableListsLoopbackListener(std::istream &table, std::uint16_t port) {
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", static_cast<unsigned>(port));
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == wanted && state == "0A") {
            return true;
        }
    }
    return false;
}

} // namespace harness
