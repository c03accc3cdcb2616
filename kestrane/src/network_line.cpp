#include "network_line.h"

namespace kestrane {

OpenResult openNetworkLine(const LineAddress &address, Clock::time_point deadline) {
    if (address.host != "localhost") {
        return connectToNumericHost(address.host, address.port, deadline);
    }
    // A server on localhost may listen on either loopback; the first answer
    // that is not a refusal counts.
    OpenResult first = connectToNumericHost("127.0.0.1", address.port, deadline);
    if (first.port || first.failure != OpenFailure::Refused) {
        return first;
    }
    OpenResult second = connectToNumericHost("::1", address.port, deadline);
    return second.port ? std::move(second) : std::move(first);
}

} // namespace kestrane
