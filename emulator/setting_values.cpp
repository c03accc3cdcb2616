#include "setting_values.h"

#include "text/whole_number.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace emulator {

std::optional<double> parseShare(std::string_view text) {
    // strtod skips leading blanks; a whole number's reader takes none, and
    // neither does a share.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) {
        return std::nullopt;
    }
    const std::string copy(text); // strtod needs the terminator
    char *end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end == copy.c_str() || *end != '\0' || !(value >= 0.0 && value <= 1.0)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::pair<int, int>> parseFailure(std::string_view text) {
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    const auto sequence = whole_number::parse<int>(text.substr(0, eq));
    const auto error = whole_number::parse<int>(text.substr(eq + 1));
    if (!sequence || !error || *sequence < 0 || *sequence > 255 || *error < 1 || *error > 255) {
        return std::nullopt;
    }
    return std::pair{*sequence, *error};
}

} // namespace emulator
