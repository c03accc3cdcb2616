// UTF-8 and the UTF-16 of Windows' own functions (paths, the command line,
// the system's texts), converted without loss.
#pragma once

#include <string>
#include <string_view>

namespace emulator {

// Empty when text does not convert.
std::string utf8FromWide(std::wstring_view text);
std::wstring wideFromUtf8(std::string_view text);

} // namespace emulator
