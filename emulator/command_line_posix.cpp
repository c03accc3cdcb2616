/*
 * Copies main's arguments into strings it owns, then builds argv over them.
 */
#include "command_line.h"

namespace emulator {

CommandLine::CommandLine(int argc, char **argv) : arguments_(argv, argv + argc) {
    point();
}

} // namespace emulator
