// The address --listen names: a numeric IPv4 address, a bracketed IPv6
// address or localhost, and a port (0: a free one the system picks). Names
// are not looked up: the emulator never waits on a name server, and what it
// listens on is exactly what was typed.
#pragma once

#include "socket_address.h"
#include <optional>
#include <string>
#include <string_view>

namespace emulator {

struct ListenAddress {
    sockaddr_storage address{};
    socklen_t length = 0;

    // 0.0.0.0 or [::]: every interface of the machine.
    bool wildcard() const;
    // 127.0.0.0/8 or [::1]: this machine only.
    bool loopback() const;
    int port() const;
};

// The address text spells: "127.0.0.1:9100", "[::1]:9100", "localhost:9100"
// (127.0.0.1), or a port alone ("9100", on 127.0.0.1). Nothing, with what is
// wrong in reason, when it spells none.
std::optional<ListenAddress> parseListenAddress(std::string_view text, std::string &reason);

// "127.0.0.1:9100", "[::1]:9100": the address as it is typed.
std::string addressText(const sockaddr_storage &address);

} // namespace emulator
