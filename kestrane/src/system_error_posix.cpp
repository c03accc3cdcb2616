#include "system_error.h"

#include <cstring>

namespace kestrane {

std::string systemErrorText(int error) {
    return std::strerror(error);
}

} // namespace kestrane
