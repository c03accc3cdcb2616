/*
 * Reads a process's peak resident memory in KiB from the VmHWM field of its Linux /proc status
 * file.
 */
#include "harness/peak_memory.h"

#include <fstream>
#include <string>

namespace harness {
namespace {

long peakMemoryKiBIn(const std::string &statusPath) {
    std::ifstream status(statusPath);
    std::string field;
    // Ends at once when the file cannot be opened, which gives -1.
    while (status >> field) {
        if (field == "VmHWM:") {
            long kib = -1;
            status >> kib;
            return kib;
        }
    }
    return -1;
}

} // namespace

long peakMemoryKiB(pid_t pid) {
    return peakMemoryKiBIn("/proc/" + std::to_string(pid) + "/status");
}

long peakMemoryKiB() {
    return peakMemoryKiBIn("/proc/self/status");
}

} // namespace harness
