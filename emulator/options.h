// Command-line options of printer-emulator.
#pragma once

#include "emulator/responder.h"
#include "line_options.h"
#include "listen_address.h"

#include <optional>
#include <string>

namespace emulator {

struct Options {
    std::string linkPath;                // --link: symbolic link to the pseudo-terminal
    std::string devicePath;              // --device: use this tty instead of a pseudo-terminal
    std::string controlPath;             // --control: the control channel's socket
    int deviceBaud = 9600;               // --baud: speed set on --device
    std::optional<ListenAddress> listen; // --listen: serve a TCP port instead of a tty
    bool listenAnywhere = false;         // --listen-anywhere: a wildcard address is meant
    bool bench = false;                  // --bench: with its panel and the bench (Windows)
    FaultOptions faults;
    LineOptions line;
    std::string replayPath;   // --replay: play the printer recorded in this trace
    double replaySpeed = 1.0; // --replay-speed: recorded times divided by this
    std::string statePath;    // --state: the fiscal memory, kept across restarts
    std::string scenarioPath; // --scenario: rules that set faults off on cue
};

// Parses argv; on a bad option writes the reason to stderr and returns nothing.
std::optional<Options> parseOptions(int argc, char **argv);

void printUsage(const char *program);

} // namespace emulator
