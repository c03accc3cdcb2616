// What a port's name stands for: a serial device, or a printer on the network
// behind socket://HOST:PORT (raw TCP) or rfc2217://HOST:PORT (a serial device
// server speaking the Telnet COM port option). Hosts are numeric addresses or
// localhost only: resolving a name could take longer than the open may.
#pragma once

#include <cstdint>
#include <string>

namespace kestrane {

enum class LineKind { Device, RawSocket, Rfc2217 };

struct LineAddress {
    LineKind kind = LineKind::Device;
    std::string host;       // "127.0.0.1", "::1" (without brackets), "localhost"
    std::uint16_t port = 0; // 1..65535
    std::string problem{};  // set when the name is not a usable address: what is
                            // wrong with it, in Polish (UTF-8)
};

// Reads name. A name without a scheme ("/dev/ttyS0", "\\.\COM3") is a device.
LineAddress parseLineAddress(const std::string &name);

} // namespace kestrane
