// The control channel on Windows is not there yet (a named pipe for the
// user's own programs is to come): --control is refused, and standard input
// takes no commands. The printer runs without it.
#include "control_channel.h"

#include <windows.h>

namespace emulator {

struct ControlChannel::Connection {};
struct ControlChannel::Endpoint {};

std::unique_ptr<ControlChannel> ControlChannel::open(const std::string &socketPath, bool,
                                                     PrinterModel &model, Responder &responder,
                                                     LineOptions &line, std::string &error) {
    if (!socketPath.empty()) {
        error = socketPath + ": the control channel is not there on Windows yet";
        return nullptr;
    }
    std::unique_ptr<ControlChannel> channel(new ControlChannel(model, responder, line));
    channel->endpoint_ = std::make_shared<Endpoint>();
    return channel;
}

ControlChannel::~ControlChannel() {
    model_.watchPrintouts(nullptr);
    responder_.watchExchanges(nullptr);
}

void ControlChannel::addPollFds(std::vector<pollfd> &) {
    tidyUp();
}

void ControlChannel::serve(std::span<const pollfd>) {}

void ControlChannel::accept() {}

void ControlChannel::readFrom(Client &) {}

void ControlChannel::flush(Client &) {}

} // namespace emulator
