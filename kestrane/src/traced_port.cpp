/*
 * Puts a wrapper around a serial port that forwards each call first and then notes the bytes for
 * the current sequence. The real port's results are returned unchanged.
 */
#include "traced_port.h"

#include "trace.h"

namespace kestrane {
namespace {

class TracedPort final : public SerialPort {
  public:
    explicit TracedPort(std::unique_ptr<SerialPort> port) : port_(std::move(port)) {}

    IoResult writeAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override {
        const IoResult result = port_->writeAll(bytes, deadline);
        // Noted after the write, so the recorded time includes it, and whatever the result: after
        // a failure the line still shows the whole request.
        trace::noteSent(bytes);
        return result;
    }

    IoResult readSome(std::span<std::uint8_t> into, Clock::time_point deadline) override {
        const IoResult result = port_->readSome(into, deadline);
        if (result.count > 0) {
            trace::noteReceived(into.first(result.count));
        }
        return result;
    }

    // Stale bytes the line reads to drop them were received for this exchange
    // too, before its request went out.
    std::span<const std::uint8_t> discardInput() override {
        const auto stale = port_->discardInput();
        if (!stale.empty()) {
            trace::noteReceived(stale);
        }
        return stale;
    }

    void discardOutput() override { port_->discardOutput(); }

  private:
    std::unique_ptr<SerialPort> port_;
};

} // namespace

std::unique_ptr<SerialPort> watchedByTrace(std::unique_ptr<SerialPort> port) {
    // Decided once for each port. If the trace turns off later, the wrapper stays and its notes do
    // nothing.
    if (!trace::on()) {
        return port;
    }
    return std::make_unique<TracedPort>(std::move(port));
}

} // namespace kestrane
