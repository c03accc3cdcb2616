// The clock every wait of the harness is measured on.
#pragma once

#include <chrono>

namespace testing_lines {

using Clock = std::chrono::steady_clock;

} // namespace testing_lines
