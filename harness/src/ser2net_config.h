// The configuration ser2net is started with, the same for the native tests and
// for those under Wine: one connection from a loopback TCP port (raw, or with
// RFC 2217 on Telnet) to a serial device, in ser2net's YAML.
#pragma once

#include <cstdint>
#include <string>

namespace harness {

inline std::string ser2netConfig(bool rfc2217, std::uint16_t port, const std::string &device,
                                 int baud) {
    return "connection: &printer\n"
           "  accepter: " +
           std::string(rfc2217 ? "telnet(rfc2217)," : "") + "tcp,127.0.0.1," +
           std::to_string(port) + "\n" + "  connector: serialdev," + device + "," +
           std::to_string(baud) + "n81,local\n";
}

} // namespace harness
