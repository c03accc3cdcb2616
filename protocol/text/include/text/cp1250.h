// Windows-1250, the code page of the printer's texts and of the library's
// error texts, converted to and from UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace cp1250 {

// Stands for a character the code page cannot represent.
inline constexpr char kUnmappable = '?';

std::string fromUtf8(std::string_view utf8);
std::string toUtf8(std::string_view windows1250);

} // namespace cp1250
