// The values of the emulator's settings as text, read the same way from the
// command line and from the control channel; a whole number is
// whole_number::parse's.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

namespace emulator {

// A share 0..1 ("0.25"), nothing around it (no blanks, as in a whole number).
std::optional<double> parseShare(std::string_view text);

// "SEQ=ERR": sequence 0..255, printer error 1..255.
std::optional<std::pair<int, int>> parseFailure(std::string_view text);

} // namespace emulator
