// Texts from outside (device names, the library's error texts, a trace's
// fields) made safe for report.json and report.xml.
#pragma once

#include <string>
#include <string_view>

namespace burnin {

// Valid UTF-8: every byte that is not part of a well-formed sequence
// becomes U+FFFD.
std::string validUtf8(std::string_view text);

// A JSON string literal, quotes included.
std::string jsonString(std::string_view text);

// Text for XML content and attribute values; characters XML cannot carry
// (controls other than tab and line ends) are left out.
std::string xmlText(std::string_view text);
// The same for element content, where line ends stay as they are.
std::string xmlContent(std::string_view text);

} // namespace burnin
