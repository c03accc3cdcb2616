#include "line_opener.h"

#include "line_address.h"
#include "network_line.h"
#include "rfc2217_line.h"

#include <algorithm>
#include <chrono>

namespace kestrane {
namespace {

// A connection needs at least one round trip to the server, which no time-out
// of 0 leaves room for beyond loopback: connecting always gets this long.
constexpr auto kShortestConnectWait = std::chrono::seconds(1);

Clock::time_point connectDeadline(Clock::time_point deadline) {
    return std::max(deadline, Clock::now() + kShortestConnectWait);
}

} // namespace

OpenResult openLine(const std::string &name, int baud, Clock::time_point deadline) {
    const LineAddress address = parseLineAddress(name);
    if (!address.problem.empty()) {
        OpenResult refused{nullptr, OpenFailure::BadAddress, 0};
        refused.detail = address.problem;
        return refused;
    }
    switch (address.kind) {
    case LineKind::Device:
        // A serial device opens at once or not at all.
        return openSerialPort(name, baud);
    case LineKind::RawSocket:
        // The speed is the far end's business: nothing here to set it on.
        return openNetworkLine(address, connectDeadline(deadline));
    case LineKind::Rfc2217: {
        // The server's port is set up over the connection, within the same
        // time.
        const Clock::time_point until = connectDeadline(deadline);
        OpenResult raw = openNetworkLine(address, until);
        if (!raw.port) {
            return raw;
        }
        return overRfc2217(std::move(raw.port), baud, until);
    }
    }
    return {nullptr, OpenFailure::OpenFailed, 0};
}

} // namespace kestrane
