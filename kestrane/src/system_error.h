// The operating system's own description of an error number, for error texts.
#pragma once

#include <string>

namespace kestrane {

// UTF-8 text of error: an errno value on POSIX, a GetLastError() code on Windows.
std::string systemErrorText(int error);

#ifdef _WIN32
// UTF-8 of length UTF-16 units of text (the system's own strings and paths);
// empty when they do not convert.
std::string utf8FromWide(const wchar_t *text, int length);
#endif

} // namespace kestrane
