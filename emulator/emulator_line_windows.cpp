// On Windows the printer is served on a TCP port (--listen, listening_line.h).
// There is no pseudo-terminal to make, and COM ports (--device COMn) are not
// served yet: both are refused with what to use instead.
#include "emulator_line.h"

#include <cstdio>

namespace emulator {

std::unique_ptr<EmulatorLine> EmulatorLine::open(const Options &options) {
    if (!options.devicePath.empty()) {
        std::fprintf(stderr,
                     "printer-emulator: --device %s: COM ports are not served on Windows yet; "
                     "serve the printer on a TCP port with --listen 127.0.0.1:PORT\n",
                     options.devicePath.c_str());
    } else {
        std::fprintf(stderr, "printer-emulator: Windows has no pseudo-terminals; serve the "
                             "printer on a TCP port with --listen 127.0.0.1:PORT\n");
    }
    return nullptr;
}

EmulatorLine::~EmulatorLine() = default;

ssize_t EmulatorLine::write(std::span<const std::uint8_t>) {
    return -1;
}

} // namespace emulator
