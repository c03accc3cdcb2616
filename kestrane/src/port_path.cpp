/*
 * Builds a port's device path, asking the environment before falling back to the platform's
 * numbering.
 */
#include "port_path.h"

#include <cstdlib>

namespace kestrane {

std::string devicePathForPort(int port) {
    const std::string variable = "KESTRANE_COM" + std::to_string(port);
    // A variable that is set but empty counts as unset.
    if (const char *overridden = std::getenv(variable.c_str()); overridden && *overridden) {
        return overridden;
    }
#ifdef _WIN32
    return "\\\\.\\COM" + std::to_string(port);
#else
    return "/dev/ttyS" + std::to_string(port - 1);
#endif
}

} // namespace kestrane
