// The clock every wait of the harness is measured on.
#pragma once

#include <chrono>

namespace harness {

using Clock = std::chrono::steady_clock;

} // namespace harness
