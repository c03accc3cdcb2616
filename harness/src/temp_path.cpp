/*
 * Builds a path under TMPDIR, or /tmp when that is unset or empty, kept distinct by process id and
 * an atomic counter.
 */
#include "harness/temp_path.h"

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace harness {

std::string uniqueTempPath(const std::string &what) {
    static std::atomic<int> counter{0};
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/parag-" + what + "-" +
           std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

} // namespace harness
