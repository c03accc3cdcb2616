// The library's last error: a number and a Polish text, kept in Windows-1250
// as IsError hands it out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrane {

// Number 0, empty text.
void clearLastError();

// Records number with a text given in UTF-8.
void setLastError(std::int32_t number, std::string_view utf8Text);

std::int32_t lastErrorNumber();

// The text in Windows-1250, at most 255 bytes.
const std::string &lastErrorText();

} // namespace kestrane
