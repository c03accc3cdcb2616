#include "line_address.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <cctype>
#include <string_view>

namespace kestrane {
namespace {

constexpr std::string_view kSeparator = "://";

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A URL scheme: a letter, then letters, digits, "+", "-" or ".".
bool isScheme(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
}

// Four decimal parts 0..255, without leading zeros (which some readers take
// for octal) and without the shortened forms ("127.1").
bool isDottedQuad(std::string_view text) {
    int parts = 0;
    std::size_t at = 0;
    while (parts < 4) {
        std::size_t end = at;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
            ++end;
        }
        const std::size_t digits = end - at;
        if (digits == 0 || digits > 3 || (digits > 1 && text[at] == '0')) {
            return false;
        }
        if (std::stoi(std::string(text.substr(at, digits))) > 255) {
            return false;
        }
        ++parts;
        if (parts < 4) {
            if (end >= text.size() || text[end] != '.') {
                return false;
            }
            at = end + 1;
        } else {
            at = end;
        }
    }
    return at == text.size();
}

bool isIpv6(const std::string &text) {
    in6_addr address{};
    return ::inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

LineAddress refused(LineKind kind, std::string problem) {
    LineAddress address;
    address.kind = kind;
    address.problem = std::move(problem);
    return address;
}

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

} // namespace

LineAddress parseLineAddress(const std::string &name) {
    const std::size_t separator = name.find(kSeparator);
    if (separator == std::string::npos || !isScheme(std::string_view(name).substr(0, separator))) {
        return {}; // a device path
    }
    const std::string scheme = lowered(std::string_view(name).substr(0, separator));
    LineKind kind = LineKind::Device;
    if (scheme == "socket") {
        kind = LineKind::RawSocket;
    } else if (scheme == "rfc2217") {
        kind = LineKind::Rfc2217;
    } else {
        return refused(LineKind::Device, "nieznany rodzaj adresu " + quoted(scheme + "://") +
                                             " (dozwolone socket://HOST:PORT i "
                                             "rfc2217://HOST:PORT)");
    }

    std::string_view rest = std::string_view(name).substr(separator + kSeparator.size());
    if (const std::size_t options = rest.find('?'); options != std::string_view::npos) {
        return refused(kind, "opcje po \"?\" nie są obsługiwane: " + quoted(rest.substr(options)));
    }

    // The host: "[v6 address]", or everything before the last colon.
    std::string host;
    std::string_view afterHost;
    bool bracketed = false;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            return refused(kind, "brak \"]\" po adresie IPv6");
        }
        host = std::string(rest.substr(1, close - 1));
        afterHost = rest.substr(close + 1);
        bracketed = true;
    } else {
        const std::size_t colon = rest.rfind(':');
        host = std::string(rest.substr(0, colon == std::string_view::npos ? rest.size() : colon));
        afterHost = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
    }
    if (host.empty()) {
        return refused(kind, "brak adresu hosta (np. 127.0.0.1:4001)");
    }

    // The port: ":" and 1..65535 in decimal, and nothing after it.
    if (afterHost.empty() || afterHost.front() != ':') {
        return refused(kind,
                       "brak numeru portu TCP po \":\" (np. " + scheme + "://127.0.0.1:4001)");
    }
    const std::string_view portText = afterHost.substr(1);
    std::size_t digits = 0;
    while (digits < portText.size() && std::isdigit(static_cast<unsigned char>(portText[digits]))) {
        ++digits;
    }
    if (digits == 0 || digits < portText.size()) {
        return refused(kind, "niepoprawny numer portu TCP " + quoted(portText) +
                                 " (dozwolone od 1 do 65535)");
    }
    // Leading zeros aside, more than five digits is out of range anyway.
    const std::string_view significant =
        portText.substr(std::min(portText.find_first_not_of('0'), portText.size()));
    long port = 65536;
    if (significant.empty()) {
        port = 0;
    } else if (significant.size() <= 5) {
        port = std::stol(std::string(significant));
    }
    if (port < 1 || port > 65535) {
        return refused(kind, "numer portu TCP " + quoted(portText) +
                                 " poza zakresem (dozwolone od 1 do 65535)");
    }

    if (bracketed) {
        if (!isIpv6(host)) {
            return refused(kind, "niepoprawny adres IPv6 " + quoted("[" + host + "]"));
        }
    } else if (lowered(host) == "localhost") {
        host = "localhost";
    } else if (!isDottedQuad(host)) {
        if (host.find(':') != std::string::npos) {
            return refused(kind, "adres IPv6 trzeba podać w nawiasach, np. [::1]:4001");
        }
        return refused(kind, "host " + quoted(host) +
                                 " nie jest adresem numerycznym ani localhost (nazwy nie są "
                                 "tłumaczone na adresy: mogłoby to trwać dłużej niż czas "
                                 "otwarcia)");
    }

    LineAddress address;
    address.kind = kind;
    address.host = host;
    address.port = static_cast<std::uint16_t>(port);
    return address;
}

} // namespace kestrane
