#include "system_error_text.h"

#include <cerrno>
#include <cstring>

namespace emulator {

std::string systemErrorText(int error) {
    return std::strerror(error);
}

std::string lastSystemErrorText() {
    return systemErrorText(errno);
}

} // namespace emulator
