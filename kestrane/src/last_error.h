// The library's last error: a number and a Polish text, kept in Windows-1250
// as IsError hands it out.
#pragma once

#include "kestrane.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrane {

// The longest text, in Windows-1250 bytes (one a character): the caller's
// block less the NUL's byte. setLastError cuts a longer one there.
inline constexpr std::size_t kMaxLastErrorLength = KESTRANE_BLOCK_SIZE - 1;

// Number 0, empty text.
void clearLastError();

// Records number with a text given in UTF-8, cut to kMaxLastErrorLength.
void setLastError(std::int32_t number, std::string_view utf8Text);

std::int32_t lastErrorNumber();

// The text in Windows-1250, at most kMaxLastErrorLength bytes.
const std::string &lastErrorText();

} // namespace kestrane
