// The printer-link library's error text block: 256 bytes of Windows-1250,
// NUL-terminated. A block without a NUL ends at its last byte.
#pragma once

#include <QString>

#include <cstddef>

inline constexpr std::size_t kLinkErrorBlockSize = 256;

QString decodeLinkErrorText(const char *block);
