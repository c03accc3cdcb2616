/*
 * Turns the typed listen address into a socket address and back, and classifies it as wildcard or
 * loopback. parseListenAddress splits the text into host and port, checks the port, lets setIpv4
 * or setIpv6 fill in the address, and writes the port last. The class's questions go through
 * ipv4Of first, so an IPv4 address mapped into IPv6 is judged as the IPv4 address it carries.
 * Ports and IPv4 addresses are stored in network byte order and converted where they are compared
 * or printed.
 */
#include "listen_address.h"

#include "text/whole_number.h"

#include <cstdint>
#include <cstring>

namespace emulator {
namespace {

constexpr std::string_view kLocalhost = "localhost";

bool setIpv4(std::string_view host, ListenAddress &out) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    // inet_pton reads up to a terminating zero, which a string_view need not have, hence the copy.
    const std::string text(host);
    if (::inet_pton(AF_INET, text.c_str(), &v4.sin_addr) != 1) {
        return false;
    }
    // out is written only after the text has been read, so a failure leaves it as it was. The port
    // is still 0 here.
    std::memcpy(&out.address, &v4, sizeof v4);
    out.length = sizeof v4;
    return true;
}

bool setIpv6(std::string_view host, ListenAddress &out) {
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    const std::string text(host);
    if (::inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) != 1) {
        return false;
    }
    std::memcpy(&out.address, &v6, sizeof v6);
    out.length = sizeof v6;
    return true;
}

// The IPv4 address an IPv6 one stands for (::ffff:a.b.c.d), in host order.
std::optional<std::uint32_t> mappedIpv4(const in6_addr &address) {
    if (!IN6_IS_ADDR_V4MAPPED(&address)) {
        return std::nullopt;
    }
    std::uint32_t v4 = 0;
    std::memcpy(&v4, address.s6_addr + 12, sizeof v4);
    return ntohl(v4);
}

// The IPv4 address of a v4 address, or of a v6 one that maps one.
std::optional<std::uint32_t> ipv4Of(const sockaddr_storage &address) {
    if (address.ss_family == AF_INET) {
        return ntohl(reinterpret_cast<const sockaddr_in &>(address).sin_addr.s_addr);
    }
    // Any family but AF_INET is read as IPv6.
    return mappedIpv4(reinterpret_cast<const sockaddr_in6 &>(address).sin6_addr);
}

} // namespace

bool ListenAddress::wildcard() const {
    if (const auto v4 = ipv4Of(address)) {
        return *v4 == INADDR_ANY;
    }
    return IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6 &>(address).sin6_addr);
}

bool ListenAddress::loopback() const {
    if (const auto v4 = ipv4Of(address)) {
        return (*v4 >> 24) == 127;
    }
    return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6 &>(address).sin6_addr);
}

int ListenAddress::port() const {
    const std::uint16_t port = address.ss_family == AF_INET
                                   ? reinterpret_cast<const sockaddr_in &>(address).sin_port
                                   : reinterpret_cast<const sockaddr_in6 &>(address).sin6_port;
    return ntohs(port);
}

std::optional<ListenAddress> parseListenAddress(std::string_view text, std::string &reason) {
    std::string_view host = "127.0.0.1";
    std::string_view port = text;
    bool bracketed = false;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos) {
            reason = "an IPv6 address without its closing bracket";
            return std::nullopt;
        }
        // In "[::1]:9100" close is 4: the host is the three characters from 1, the port starts at
        // 6.
        host = text.substr(1, close - 1);
        bracketed = true;
        if (close + 1 >= text.size() || text[close + 1] != ':') {
            reason = "the port is missing: [IPv6]:PORT";
            return std::nullopt;
        }
        port = text.substr(close + 2);
    } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        // The split is at the last colon, so a bare "::1" leaves ":" as host and is caught here
        // instead of passing as port 1.
        if (host.find(':') != std::string_view::npos) {
            reason = "an IPv6 address is written in brackets: [::1]:PORT";
            return std::nullopt;
        }
    }
    const auto number = whole_number::parse<int>(port);
    if (!number || *number < 0 || *number > 65535) {
        // Tells a word from a bad number: "abc" is no address at all, while "99999" gets the range
        // message.
        const bool digits = port.find_first_not_of("0123456789") == std::string_view::npos;
        reason = port == text && !digits ? "not HOST:PORT, nor a port alone"
                 : port.empty()          ? "the port is missing: HOST:PORT"
                                         : "the port is a whole number 0 to 65535 (0: a free one)";
        return std::nullopt;
    }
    ListenAddress address;
    const bool read = bracketed            ? setIpv6(host, address)
                      : host == kLocalhost ? setIpv4("127.0.0.1", address)
                                           : setIpv4(host, address);
    if (!read) {
        reason = bracketed ? "not an IPv6 address"
                           : "the host is a numeric IPv4 address, a bracketed IPv6 address "
                             "or localhost (names are not looked up)";
        return std::nullopt;
    }
    // Set after the host, whose copy overwrites the port field.
    const std::uint16_t inPort = htons(static_cast<std::uint16_t>(*number));
    if (address.address.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in &>(address.address).sin_port = inPort;
    } else {
        reinterpret_cast<sockaddr_in6 &>(address.address).sin6_port = inPort;
    }
    return address;
}

std::string addressText(const sockaddr_storage &address) {
    // Room for the longest IPv6 text and its terminator, so IPv4 fits as well.
    char host[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
        return std::string(host) + ":" + std::to_string(ntohs(v4.sin_port));
    }
    const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(v6.sin6_port));
}

} // namespace emulator
