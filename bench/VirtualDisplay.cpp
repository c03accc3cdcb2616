#include "VirtualDisplay.h"

#include <stdexcept>
#include <unistd.h>

std::unique_ptr<VirtualDisplay> VirtualDisplay::start() {
    const char *const program = "/usr/bin/Xvfb";
    if (::access(program, X_OK) != 0) {
        return nullptr;
    }
    ChildProcess::Setup setup;
    // -displayfd 1: the chosen number on standard output once it takes clients.
    setup.argv = {program, "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    setup.quietErrors = true;
    setup.endBySignal = true;
    try {
        auto server = std::make_unique<ChildProcess>(setup);
        const auto number = server->readLine(std::chrono::seconds(20));
        if (!number || number->empty()) {
            return nullptr;
        }
        return std::unique_ptr<VirtualDisplay>(
            new VirtualDisplay(std::move(server), ":" + *number));
    } catch (const std::runtime_error &) {
        return nullptr;
    }
}
